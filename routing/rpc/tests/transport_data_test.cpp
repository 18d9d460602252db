// The data types of the transport: TypedBytes, JsonResult and remote_exception_data in their binary and JSON
// forms under their registered names, the errors of malformed input, the level limit of nested exceptions,
// and the exceptions built from them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/tests/json_fixture.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/transport_types.h"

namespace {

using plx::event_routing::remote_exception_data;
using plx::event_routing::rpc::JsonResult;
using plx::event_routing::rpc::TypedBytes;
namespace serialization = plx::serialization;

class TransportData : public serialization::testing::json_test {
 protected:
  void SetUp() override {
    json_test::SetUp();
    plx::event_routing::rpc::RegisterTransportTypes(types_);
    plx::event_routing::RegisterRemoteExceptionData(types_);
  }
  void TearDown() override {
    types_.clear();
    json_test::TearDown();
  }

  template <class T>
  std::shared_ptr<serialization::IDataHolder> holder_of(const T& value) {
    auto holder = bin->CreateData(T::data_type_name);
    EXPECT_TRUE(holder) << T::data_type_name;
    if (!holder) return nullptr;
    serialization::DataAs<serialization::ConcreteData<T>>(*holder)->SetValue(value);
    return holder;
  }

  template <class T>
  std::vector<std::uint8_t> bytes_of(const T& value) {
    const std::uint8_t* bytes = nullptr;
    const auto holder = holder_of(value);
    const std::size_t size = holder->GetData().GetSerializedData(&bytes);
    return {bytes, bytes + size};
  }

  template <class T>
  T from_bytes(const std::vector<std::uint8_t>& bytes) {
    auto holder = bin->CreateData(T::data_type_name);
    holder->GetData().SetSerializedData(bytes.data(), bytes.size());
    return serialization::DataAs<serialization::ConcreteData<T>>(*holder)->Value();
  }

  // The data of the value's JSON envelope.
  template <class T>
  Json::Value json_of(const T& value) {
    const Json::Value envelope = json->DataToJson(holder_of(value));
    EXPECT_EQ(envelope["type"].asString(), T::data_type_name);
    return envelope["data"];
  }

  template <class T>
  T through_json(const T& value) {
    const Json::Value json_form = json_of(value);
    auto back = from_json(T::data_type_name, json_form);
    EXPECT_TRUE(back);
    return serialization::DataAs<serialization::ConcreteData<T>>(*back)->Value();
  }

  plx::tasklib::registrations types_;
};

TEST_F(TransportData, TypedBytesRoundTripsInBothFormsAndRejectsArraysOfAnotherSize) {
  const TypedBytes value{"uint32", {1, 0, 0, 0xFF}};
  EXPECT_EQ(bytes_of(value), (std::vector<std::uint8_t>{6, 0, 0, 0, 'u', 'i', 'n', 't', '3', '2', 4, 0, 0, 0, 1, 0,
                                                        0, 0xFF}));
  EXPECT_EQ(from_bytes<TypedBytes>(bytes_of(value)), value);
  EXPECT_EQ(through_json(value), value);
  EXPECT_EQ(text(json_of(value)), "[\"uint32\",[1,0,0,255]]\n");
  EXPECT_EQ(error_of([&] { from_json(TypedBytes::data_type_name, parse("[\"a\"]")); }),
            "plx::serialization::FromJson: Array size is not he same as tuple size.");
  EXPECT_EQ(error_of([&] { from_json(TypedBytes::data_type_name, parse("{}")); }),
            "plx::serialization::FromJson: Array value expected.");
  // A byte count beyond the input fails before anything is allocated for it.
  std::vector<std::uint8_t> lying = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_NE(error_of([&] { from_bytes<TypedBytes>(lying); }).find("Invalid container size"), std::string::npos);
}

TEST_F(TransportData, JsonResultCarriesAJsonValueAndTwoIgnoredElements) {
  JsonResult value;
  value.value = parse("{\"a\":[1,\"x\"]}");
  const std::vector<std::uint8_t> bytes = bytes_of(value);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.end()), "{\"a\":[1,\"x\"]}");
  EXPECT_EQ(from_bytes<JsonResult>(bytes), value);
  EXPECT_EQ(text(json_of(value)), "[{\"a\":[1,\"x\"]},[null,null]]\n");
  EXPECT_EQ(through_json(value), value);
  // The ignored elements take any value.
  auto read = from_json(JsonResult::data_type_name, parse("[5,[true,\"y\"]]"));
  EXPECT_EQ(serialization::DataAs<serialization::ConcreteData<JsonResult>>(*read)->Value().value, Json::Value(5));

  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {"[1]", "plx::serialization::FromJson: Array size should be exactly 2."},
      {"[1,[null]]", "plx::serialization::FromJson: Array size is not he same as tuple size."},
      {"[1,null]", "plx::serialization::FromJson: Array value expected."},
      {"7", "plx::serialization::FromJson: Array value expected."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(error_of([&] { from_json(JsonResult::data_type_name, parse(r.json)); }), r.error) << r.json;
  }
  const std::string bad = "{nope";
  std::vector<std::uint8_t> not_json = {static_cast<std::uint8_t>(bad.size()), 0, 0, 0};
  not_json.insert(not_json.end(), bad.begin(), bad.end());
  const std::string error = error_of([&] { from_bytes<JsonResult>(not_json); });
  EXPECT_EQ(error.rfind("Invalid JSON data: ", 0), 0u) << error;
  EXPECT_NE(error.find("\nOriginal string: {nope"), std::string::npos) << error;
}

// JSON text is UTF-8 and its escapes name code points: a string that is not UTF-8 has no binary form. Writing
// such a value fails instead of sending other characters, and text that would read into one is refused.
TEST_F(TransportData, JsonResultRefusesStringsThatAreNotUtf8BothWays) {
  const struct {
    const char* name;
    std::string bytes;
  } invalid[] = {
      {"a byte that starts no sequence", "a\xFF"},
      {"a sequence cut short", "\xC3"},
      {"a continuation byte that is none", "\xC3("},
      {"an overlong form", "\xC0\x80"},
      {"an encoded surrogate", "\xED\xA0\x80"},
      {"a code point above U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.name);
    for (const bool as_name : {false, true}) {
      JsonResult value;
      value.value = Json::Value(Json::arrayValue);
      Json::Value member(Json::objectValue);
      member[as_name ? c.bytes : std::string("k")] = as_name ? Json::Value(1) : Json::Value(c.bytes);
      value.value.append(member);
      const std::string written = error_of([&] { bytes_of(value); });
      EXPECT_EQ(written.rfind("Cannot write JSON data: the string \"", 0), 0u) << written;
      // The same bytes as received text.
      const std::string text = as_name ? "[{\"" + c.bytes + "\":1}]" : "[{\"k\":\"" + c.bytes + "\"}]";
      std::vector<std::uint8_t> received = {static_cast<std::uint8_t>(text.size()), 0, 0, 0};
      received.insert(received.end(), text.begin(), text.end());
      const std::string read = error_of([&] { from_bytes<JsonResult>(received); });
      EXPECT_EQ(read.rfind("Invalid JSON data: the string \"", 0), 0u) << read;
      EXPECT_NE(read.find("\" is not UTF-8\nOriginal string: "), std::string::npos) << read;
    }
  }
  // An escape of a lone surrogate reads into an encoded surrogate, which could not be written again.
  const std::string escaped = "[\"\\udc00\"]";
  std::vector<std::uint8_t> received = {static_cast<std::uint8_t>(escaped.size()), 0, 0, 0};
  received.insert(received.end(), escaped.begin(), escaped.end());
  EXPECT_EQ(error_of([&] { from_bytes<JsonResult>(received); }).rfind("Invalid JSON data: the string \"\\xED\\xB0\\x80\"", 0),
            0u);

  // Text outside ASCII and the Basic Multilingual Plane travels, in names too.
  JsonResult value;
  value.value["\xC3\xA9"] = "\xF0\x9F\x98\x80 \xE2\x82\xAC";
  EXPECT_EQ(from_bytes<JsonResult>(bytes_of(value)), value);
}

remote_exception_data chain(int levels) {
  remote_exception_data top;
  remote_exception_data* level = &top;
  for (int i = 0; i < levels; ++i) {
    level->exceptionType = "class level";
    level->message = std::to_string(i);
    level->code = i;
    if (i + 1 < levels) {
      level->nestedException = std::make_unique<remote_exception_data>();
      level = level->nestedException.get();
    }
  }
  return top;
}

TEST_F(TransportData, RemoteExceptionDataRoundTripsWithItsNestedLevelsAndRefusesTooDeepChains) {
  const remote_exception_data empty;
  EXPECT_EQ(bytes_of(empty).size(), 13u);
  EXPECT_EQ(from_bytes<remote_exception_data>(bytes_of(empty)).code, -1);
  Json::Value empty_json = json_of(empty);
  EXPECT_EQ(empty_json["code"].asUInt(), 4294967295u);
  EXPECT_TRUE(empty_json["nestedException"].isNull());
  EXPECT_EQ(through_json(empty).code, -1);

  const remote_exception_data two = chain(2);
  EXPECT_EQ(from_bytes<remote_exception_data>(bytes_of(two)), two);
  EXPECT_EQ(through_json(two), two);
  const Json::Value two_json = json_of(two);
  EXPECT_EQ(two_json["nestedException"]["message"].asString(), "1");
  EXPECT_TRUE(two_json["nestedException"]["nestedException"].isNull());

  // The copy is deep.
  remote_exception_data copy = two;
  copy.nestedException->message = "changed";
  EXPECT_EQ(two.nestedException->message, "1");

  // Absent or null code reads as -1; a missing required member names itself.
  auto read = from_json(remote_exception_data::data_type_name,
                        parse("{\"exceptionType\":\"t\",\"message\":\"m\",\"code\":null}"));
  EXPECT_EQ(serialization::DataAs<serialization::ConcreteData<remote_exception_data>>(*read)->Value().code, -1);
  EXPECT_EQ(error_of([&] { from_json(remote_exception_data::data_type_name, parse("{\"message\":\"m\"}")); }),
            "plx::serialization::impl::FromJsonMember: Error parsing 'exceptionType' member: missing");

  const remote_exception_data deepest = chain(plx::event_routing::k_max_exception_levels);
  EXPECT_EQ(from_bytes<remote_exception_data>(bytes_of(deepest)), deepest);
  EXPECT_EQ(through_json(deepest), deepest);
  const remote_exception_data too_deep = chain(plx::event_routing::k_max_exception_levels + 1);
  const std::string binary_error = error_of([&] { from_bytes<remote_exception_data>(bytes_of(too_deep)); });
  EXPECT_NE(binary_error.find("More than 64 nested exception levels."), std::string::npos) << binary_error;
  const std::string json_error = error_of([&] { through_json(too_deep); });
  EXPECT_NE(json_error.find("More than 64 nested exception levels."), std::string::npos) << json_error;
}

TEST(RemoteExceptions, DataFromCaughtExceptionsAndTheExceptionsMadeOfIt) {
  const remote_exception_data ours = remote_exception_data::From(plx::exceptions::error(2, "no such thing"));
  EXPECT_EQ(ours.code, 2);
  EXPECT_EQ(ours.message, "no such thing");
  EXPECT_EQ(ours.exceptionType, "class plx::exceptions::error");
  EXPECT_EQ(remote_exception_data::From(std::runtime_error("r")).code, 0);

  std::exception_ptr nested;
  try {
    try {
      throw std::logic_error("inner");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  const remote_exception_data two = remote_exception_data::From(nested);
  EXPECT_EQ(two.message, "outer");
  ASSERT_TRUE(two.nestedException);
  EXPECT_EQ(two.nestedException->exceptionType, "class std::logic_error");
  EXPECT_EQ(two.nestedException->message, "inner");
  EXPECT_FALSE(two.nestedException->nestedException);
  EXPECT_EQ(remote_exception_data::From(std::exception_ptr()).code, -1);
  EXPECT_EQ(remote_exception_data::From(std::make_exception_ptr(5)).code, -1);

  const plx::event_routing::remote_exception raised("request", L"a", L"b", "app.x", ours);
  EXPECT_EQ(raised.code(), 2);
  EXPECT_STREQ(raised.what(), "no such thing");
  EXPECT_EQ(raised.data(), ours);
  const plx::event_routing::send_timed_out late("Request", "app.x", L"mervik \u00e9");
  EXPECT_EQ(late.code(), 1460);
  EXPECT_STREQ(late.what(), "Request app.x sent to 'mervik \xc3\xa9' timed out.");
}

}  // namespace
