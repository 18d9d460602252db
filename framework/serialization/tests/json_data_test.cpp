#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "framework/serialization/json/json_data.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/tests/json_fixture.h"

namespace plx::serialization {
namespace {

using JsonData = testing::json_test;

blob bytes_of(const std::string& text) { return blob(text.begin(), text.end()); }

blob form_of(IData& data) {
  const std::uint8_t* bytes = nullptr;
  const std::size_t count = data.GetSerializedData(&bytes);
  return blob(bytes, bytes + count);
}

TEST_F(JsonData, CreatedByNameAndFilledFromItsText) {
  const auto holder = bin->CreateData("json");
  ASSERT_TRUE(holder);
  auto* data = DataAs<json_data_t>(*holder);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetTypeName(), "json");
  EXPECT_EQ(error_of([&] { data->Value(); }), "plx::serialization::ConcreteData<class Json::Value>::Value: Invalid data.");
  EXPECT_EQ(error_of([&] { form_of(*data); }),
            "plx::serialization::ConcreteData<class Json::Value>::GetSerializedData: Invalid data.");

  const blob empty_object = bytes_of("{ }\n");
  data->SetSerializedData(empty_object.data(), empty_object.size());
  EXPECT_EQ(data->Value(), Json::Value(Json::objectValue));
  EXPECT_EQ(data->State(), 3u);
  EXPECT_EQ(form_of(*data), empty_object);  // kept as received, not written again
}

TEST_F(JsonData, WrittenCompactInKeyOrder) {
  std::shared_ptr<IDataHolder> holder;
  Json::Value* value = CreateJsonData(holder);
  ASSERT_NE(value, nullptr);
  (*value)["b"] = 1;
  (*value)["a"] = "\xc3\xa9";
  EXPECT_EQ(form_of(holder->GetData()), bytes_of("{\"a\":\"\\u00e9\",\"b\":1}\n"));

  // Writing through the creator path after the text was set parses it first and writes it again after.
  const blob list = bytes_of("[1,2]");
  holder->GetData().SetSerializedData(list.data(), list.size());
  Json::Value* again = DataAs<json_data_t>(*holder)->PrepareForWriting();
  again->append(3);
  EXPECT_EQ(form_of(holder->GetData()), bytes_of("[1,2,3]\n"));
}

TEST_F(JsonData, BadTextFailsWhereItIsReadNamingThePlace) {
  const struct {
    std::string input;
    const char* errors;   // the reader's messages, or ours for bytes that are no UTF-8
    const char* excerpt;  // the quoted part of the input
  } cases[] = {
      {"{\"a\":1,}", "* Line 1, Column 8\n  Missing '}' or object member name\n", "{\"a\":1,}"},
      {"[\"ok\", \"\xff\"]", "* Byte 8\n  Invalid UTF-8 sequence\n", "[\"ok\", \"\\xFF\"]"},
      {"\"\xed\xa0\x80\"", "* Byte 1\n  Invalid UTF-8 sequence\n", "\"\\xED\\xA0\\x80\""},
      {std::string(3000, '['), "* Exceeded stackLimit in readValue().\n", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
      // A long input is quoted only around the place where it failed.
      {"[" + std::string(200, '1') + "x" + std::string(200, '2') + "]", "",
       "...11111111111111111111111111111111x2222222222222222222222222222222..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto holder = bin->CreateData("json");
    holder->GetData().SetSerializedData(c.input.data(), c.input.size());  // stored without a check
    const std::string error = error_of([&] { DataAs<json_data_t>(*holder)->Value(); });
    EXPECT_TRUE(error.starts_with(std::string("Invalid JSON data: ") + c.errors)) << error;
    EXPECT_TRUE(error.ends_with(std::string("\nOriginal string: ") + c.excerpt)) << error;
    EXPECT_EQ(DataAs<json_data_t>(*holder)->State(), 2u);
  }
}

TEST_F(JsonData, EnvelopeOfAJsonHolder) {
  std::shared_ptr<IDataHolder> five;
  *CreateJsonData(five) = 5;
  const Json::Value envelope = json->DataToJson(five);
  EXPECT_EQ(text(envelope), "{\"data\":5,\"signature\":\"9A72A4B6-3419-4C56-81AD-866403B280F6\",\"type\":\"json\"}\n");
  const auto back = json->DataFromJson(envelope, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(DataAs<json_data_t>(*back)->Value(), Json::Value(5));

  // Unlike the standard values, null data gives a holder of the null value.
  const auto null = from_json("json", Json::Value());
  ASSERT_TRUE(null);
  EXPECT_TRUE(DataAs<json_data_t>(*null)->Value().isNull());

  // An envelope carried in a "json" holder is not wrapped again.
  std::shared_ptr<IDataHolder> carried;
  *CreateJsonData(carried) = envelope;
  EXPECT_EQ(json->DataToJson(carried), envelope);
}

TEST_F(JsonData, RegisteredOnceForTheLibrary) {
  EnsureJsonDataTypeRegistered();
  const std::size_t registered = ModuleTypeRegistrations().size();
  EXPECT_GE(registered, 2u);  // the holder with the binary module, the conversion with the JSON one
  EnsureJsonDataTypeRegistered();
  EXPECT_EQ(ModuleTypeRegistrations().size(), registered);
  std::shared_ptr<IDataHolder> holder;
  ASSERT_NE(CreateJsonData(holder), nullptr);
  EXPECT_EQ(holder->GetData().GetTypeName(), "json");
}

}  // namespace
}  // namespace plx::serialization
