#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "framework/serialization/json/json_conv_map.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/tests/json_fixture.h"

namespace plx::serialization {
namespace {

using JsonConversions = testing::json_test;

constexpr const char* k_signature = "9A72A4B6-3419-4C56-81AD-866403B280F6";

// A conversion of "int32" that writes `mark` and makes no holder.
impl::to_json_function writes(int mark) {
  return [mark](const std::shared_ptr<const IDataHolder>&) { return Json::Value(mark); };
}

TEST_F(JsonConversions, EarliestRegistrationWinsUntilReleased) {
  auto map = impl::JsonConvMap::make();
  auto a = map->CreateRegCookie("t", map->Register("t", writes(1), nullptr));
  auto b = map->CreateRegCookie("t", map->Register("t", writes(2), nullptr));
  Json::Value out;
  ASSERT_TRUE(map->ToJson("t", nullptr, out));
  EXPECT_EQ(out, Json::Value(1));
  a.reset();
  ASSERT_TRUE(map->ToJson("t", nullptr, out));
  EXPECT_EQ(out, Json::Value(2));
  b.reset();
  EXPECT_FALSE(map->ToJson("t", nullptr, out));

  // Through the module: a later registration of a built-in name is not used while the built-in one lives.
  auto later = json->RegisterJsonConversion("int32", writes(1), nullptr);
  const auto number = bin->CreateData("int32");
  DataAs<IntegerData<int>>(*number)->SetValue(9);
  EXPECT_EQ(json->DataToJson(number)["data"], Json::Value(9));
  // An empty function object fails when its direction is used.
  auto empty = json->RegisterJsonConversion("t.empty", writes(1), nullptr);
  EXPECT_THROW(json->DataFromJson(json->WrapJsonEnvelope(1, "t.empty"), true), std::bad_function_call);
}

TEST_F(JsonConversions, CookieOutlivingItsMapDoesNothing) {
  auto map = impl::JsonConvMap::make();
  auto cookie = map->CreateRegCookie("t", map->Register("t", writes(1), nullptr));
  std::weak_ptr<impl::JsonConvMap> gone = map;
  map.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_NO_THROW(cookie.reset());
}

TEST_F(JsonConversions, NothingToConvertGivesNull) {
  EXPECT_TRUE(json->DataToJson(nullptr).isNull());
  // Data of a type registered only with the binary module.
  const char* binary_only = "struct plx::serialization::unknown_data";
  const auto holder = bin->CreateData(binary_only);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(json->DataToJson(holder).isNull());
  EXPECT_FALSE(json->DataFromJson(json->WrapJsonEnvelope("x", binary_only), true));
}

TEST_F(JsonConversions, EnvelopeChecks) {
  const auto envelope = [](const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
  };
  const std::string sig = std::string("\"signature\":\"") + k_signature + "\"";
  const std::string lower_sig = "\"signature\":\"9a72a4b6-3419-4c56-81ad-866403b280f6\"";
  const struct {
    std::string text;
    bool without_signature;
    bool with_signature;
  } cases[] = {
      {"{" + sig + ",\"type\":\"int32\",\"data\":5}", true, true},
      {R"({"type":"int32","data":5})", true, false},
      {"{\"signature\":5,\"type\":\"int32\",\"data\":5}", true, false},
      {"{" + lower_sig + ",\"type\":\"int32\",\"data\":5}", true, false},
      {"{" + sig + ",\"type\":3,\"data\":5}", false, false},
      {"{" + sig + ",\"type\":\"int32\"}", false, false},
      {"{" + sig + ",\"type\":\"json\",\"data\":null}", true, true},
      {"[1]", false, false},
      {"\"text\"", false, false},
      {"null", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Json::Value value = envelope(c.text.c_str());
    EXPECT_EQ(impl::IsJsonEnvelope(value), c.with_signature);
    for (const bool check : {false, true}) {
      const bool expected = check ? c.with_signature : c.without_signature;
      std::string type = "before";
      Json::Value data = "before";
      EXPECT_EQ(json->UnwrapJsonEnvelope(value, type, data, check), expected);
      if (expected) {
        EXPECT_EQ(type, value["type"].asString());
        EXPECT_EQ(data, value["data"]);
      } else {
        EXPECT_EQ(type, "before");
        EXPECT_EQ(data, Json::Value("before"));
      }
      EXPECT_EQ(static_cast<bool>(json->DataFromJson(value, check)), expected);
    }
  }
}

TEST_F(JsonConversions, ReleaseWaitsForConversionsInProgress) {
  auto map = impl::JsonConvMap::make();
  std::promise<void> entered, proceed;
  std::shared_future<void> go = proceed.get_future().share();
  std::atomic<bool> released{false};
  bool released_while_running = true;
  auto cookie = map->CreateRegCookie("t", map->Register("t",
                                                        [&](const std::shared_ptr<const IDataHolder>&) {
                                                          entered.set_value();
                                                          go.wait();
                                                          released_while_running = released.load();
                                                          return Json::Value(1);
                                                        },
                                                        nullptr));
  std::thread converter([&] {
    Json::Value out;
    map->ToJson("t", nullptr, out);
  });
  entered.get_future().wait();
  std::thread releaser([&] {
    cookie.reset();
    released = true;
  });
  proceed.set_value();
  converter.join();
  releaser.join();
  EXPECT_FALSE(released_while_running);
  Json::Value out;
  EXPECT_FALSE(map->ToJson("t", nullptr, out));
}

}  // namespace
}  // namespace plx::serialization
