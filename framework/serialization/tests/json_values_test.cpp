/*
 * Drives values between JSON text and typed data through two routes and compares results and error
 * texts exactly. The JsonValues tests go through the modules: text is parsed, wrapped in an
 * envelope with a type name, turned into a holder by DataFromJson, and written back by DataToJson.
 * The JsonComposites tests need no machine, since they call ToJson and FromJson directly on
 * tuples, pairs, variants and an enumeration whose name table is declared here. The last test
 * covers ToJsonValue, which picks the JSON payload out of a holder or reports that there is none.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/tests/json_fixture.h"

namespace plx::serialization {

// The gaps matter: 3 and 5 lie inside the range but have no enumerator, so the enumeration test
// uses them as unknown numbers.
enum class colour { red = 1, green = 2, blue = 7 };

namespace impl {
// Supplies the number and name pairs that ToJson and FromJson look up for this enumeration. An
// enumerator left out of the table could still be written, but by number only, and would be
// refused when read.
template <>
struct EnumConversionMaps<colour> {
  // This spelling also occurs in the error prefix expected by the enumeration test, so the two
  // change together.
  static constexpr const char* type_name = "enum plx::serialization::colour";
  static constexpr std::pair<colour, const char*> table[] = {
      {colour::red, "red"}, {colour::green, "green"}, {colour::blue, "blue"}};
};
}  // namespace impl

namespace {

using testing::json_test;
using JsonValues = json_test;

constexpr const char* k_overflow = "plx::serialization::FromJson: Numeric value overflow.";
constexpr const char* k_numeric = "plx::serialization::FromJson: Numeric value expected.";
// The JSON library's own message, hence no function prefix. Even a uint8 given -1 fails with it,
// because the value is taken as a 64-bit unsigned number before it is narrowed; 256 passes that
// step and fails with k_overflow instead.
constexpr const char* k_negative_unsigned = "LargestInt out of UInt64 range";

// Each built-in type through its envelope: the data read into a holder of the type and written back.
TEST_F(JsonValues, EveryBuiltInTypeReadsItsRangeAndWritesItsForm) {
  // Rows sit at the edges of each range: int8 takes 127 and refuses 128, and char behaves as
  // signed in the same way. Fractions are cut toward zero, so -7.9 becomes -7 and 3.9 becomes 3,
  // while strings and booleans are refused as numbers. A float read from 3 is written as 3.0.
  const struct {
    const char* type;
    const char* data;
    const char* written;  // null: reading fails with `error`
    // Null together with a null `written` means that reading succeeds but gives no holder.
    const char* error;
  } cases[] = {
      {"bool", "true", "true", nullptr},
      {"bool", "1", nullptr, "plx::serialization::FromJson: Boolean value expected."},
      {"char", "-128", "-128", nullptr},
      {"char", "127", "127", nullptr},
      {"char", "128", nullptr, k_overflow},
      {"int8", "-128", "-128", nullptr},
      {"int8", "127", "127", nullptr},
      {"int8", "128", nullptr, k_overflow},
      {"int8", "-129", nullptr, k_overflow},
      {"int16", "-32768", "-32768", nullptr},
      {"int16", "32768", nullptr, k_overflow},
      {"int32", "-2147483648", "-2147483648", nullptr},
      {"int32", "2147483648", nullptr, k_overflow},
      {"int32", "-7.9", "-7", nullptr},
      {"int64", "-9223372036854775808", "-9223372036854775808", nullptr},
      {"int64", "9223372036854775808", nullptr, "LargestUInt out of Int64 range"},
      {"uint8", "255", "255", nullptr},
      {"uint8", "256", nullptr, k_overflow},
      {"uint8", "-1", nullptr, k_negative_unsigned},
      {"uint16", "65535", "65535", nullptr},
      {"uint16", "65536", nullptr, k_overflow},
      {"uint32", "4294967295", "4294967295", nullptr},
      {"uint32", "4294967296", nullptr, k_overflow},
      {"uint32", "-1", nullptr, k_negative_unsigned},
      {"uint32", "3.9", "3", nullptr},
      {"uint32", "\"12\"", nullptr, k_numeric},
      {"uint32", "true", nullptr, k_numeric},
      {"uint64", "18446744073709551615", "18446744073709551615", nullptr},
      {"float", "0.5", "0.5", nullptr},
      {"float", "3", "3.0", nullptr},
      {"double", "1048576.5", "1048576.5", nullptr},
      {"long double", "-2.25", "-2.25", nullptr},
      {"double", "null", nullptr, nullptr},  // null data: an empty holder
      {"string", "\"a\\u00e9\"", "\"a\\u00e9\"", nullptr},
      {"string", "5", nullptr, "plx::serialization::FromJson: String value expected."},
      {"wstring", "\"\\u00e9\\ud83d\\ude00\"", "\"\\u00e9\\ud83d\\ude00\"", nullptr},
      {"wstring", "[]", nullptr, "plx::serialization::FromJson: String value expected."},
      {"binary", "[1,2,255]", "[1,2,255]", nullptr},
      {"binary", "[]", "[]", nullptr},
      {"binary", "[1,256]", nullptr, k_overflow},
      {"binary", "{}", nullptr, "plx::serialization::SeqContainerFromJson: Array value expected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    const Json::Value data = parse(c.data);
    // Tested before `written`, which is null both for a failing row and for the row that gives an
    // empty holder.
    if (c.error) {
      EXPECT_EQ(error_of([&] { from_json(c.type, data); }), c.error);
      continue;
    }
    const auto holder = from_json(c.type, data);
    if (!c.written) {
      EXPECT_FALSE(holder);
      continue;
    }
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->GetData().GetTypeName(), c.type);
    const Json::Value envelope = json->DataToJson(holder);
    EXPECT_EQ(envelope["type"].asString(), c.type);
    // The writer ends its text with a newline, which the table leaves out.
    EXPECT_EQ(text(envelope["data"]), std::string(c.written) + "\n");
  }
}

TEST_F(JsonValues, ValuesReadFromJsonReachTheBinaryForm) {
  const auto text_holder = from_json("wstring", parse("\"A\\ud83d\\ude00\""));
  EXPECT_EQ(DataAs<wstring_data_t>(*text_holder)->Value(), L"A\U0001F600");
  const std::uint8_t* bytes = nullptr;
  const std::size_t count = text_holder->GetData().GetSerializedData(&bytes);
  // Wide text is stored as UTF-16 with the low byte first, without a length or terminator: 0041,
  // D83D, DE00 become the six bytes 41 00 3D D8 00 DE.
  EXPECT_EQ(blob(bytes, bytes + count), (blob{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));

  // A holder filled from its binary form is read before it is written to JSON.
  const auto number = bin->CreateData("int16");
  // Low byte first this is 0xFFFE, which is -2 as a signed 16-bit number.
  const blob minus_two{0xFE, 0xFF};
  number->GetData().SetSerializedData(minus_two.data(), minus_two.size());
  EXPECT_EQ(json->DataToJson(number)["data"], Json::Value(-2));
}

// The first two values are built directly from bytes, so no parser sees them before the conversion
// does. The second is a lead byte whose continuation byte is missing.
TEST_F(JsonValues, WideStringsRefuseInvalidUtf8) {
  // Bytes that are no UTF-8, and a lone surrogate escape, which the JSON reader stores as such bytes.
  for (const Json::Value& data : {Json::Value(std::string("a\xff")), Json::Value(std::string("\xc3")),
                                  parse("\"\\udc00\"")}) {
    EXPECT_EQ(error_of([&] { from_json("wstring", data); }), "plx::serialization::FromJson: Invalid UTF-8 string.");
  }
}

TEST_F(JsonValues, MembersWithDefaults) {
  const Json::Value object = parse(R"({"count": 4, "empty": null, "name": 5})");
  unsigned count = 0;
  // The member is present and not null, so the default 9 is ignored.
  impl::FromJsonMember(count, object, 9u, "count");
  EXPECT_EQ(count, 4u);
  // The default applies in three situations: the member is absent, the member is null, or the
  // value is an array and so has no members.
  for (const auto& [value, member] : {std::pair{object, "missing"}, std::pair{object, "empty"},
                                      std::pair{parse("[1]"), "count"}}) {
    // Starts at a value other than the default, so the check shows that -3 was really assigned.
    int target = 0;
    impl::FromJsonMember(target, value, -3, member);
    EXPECT_EQ(target, -3) << member;
  }
  EXPECT_FALSE(object.isMember("missing"));  // reading never adds a member
  std::string name;
  // A member of the wrong type is an error, not a reason to use the default. The inner message is
  // kept and the member's name is put in front of it.
  EXPECT_EQ(error_of([&] { impl::FromJsonMember(name, object, std::string(), "name"); }),
            "plx::serialization::impl::FromJsonMember: Error parsing 'name' member: "
            "plx::serialization::FromJson: String value expected.");
  std::uint64_t big = 0;
  // Errors thrown by the JSON library get the same prefix as the framework's own.
  EXPECT_EQ(error_of([&] { impl::FromJsonMember(big, parse(R"({"n": -1})"), std::uint64_t{0}, "n"); }),
            std::string("plx::serialization::impl::FromJsonMember: Error parsing 'n' member: ") + k_negative_unsigned);
}

TEST(JsonComposites, TuplesPairsAndVariants) {
  using record = std::tuple<int, std::wstring, std::vector<std::wstring>, std::pair<bool, std::uint64_t>,
                            std::variant<std::monostate, int, std::string>>;
  // Tuples and pairs are written as arrays in element order. A variant becomes its index and its
  // value: the string is alternative 2, after monostate and int, which gives [2,"x"].
  const record value{-5, L"\u00e9", {L"a", L"b"}, {true, 7}, std::string("x")};
  Json::Value written;
  ToJson(written, value);
  EXPECT_EQ(Json::FastWriter().write(written), "[-5,\"\\u00e9\",[\"a\",\"b\"],[true,7],[2,\"x\"]]\n");
  record back;
  FromJson(written, back);
  EXPECT_EQ(back, value);

  // Starts with the int alternative, index 1, so the check proves that reading [0,null] switches
  // it to monostate.
  std::variant<std::monostate, int> empty = 3;
  Json::Value none;
  none.append(0);
  none.append(Json::Value());
  FromJson(none, empty);
  EXPECT_EQ(empty.index(), 0u);

  // Takes the target by value, so a default-made object is enough to choose the type to read. Only
  // the framework's errors are caught; an exception of the JSON library would escape and fail the
  // test.
  const auto failure = [](const char* text, auto target) -> std::pair<int, std::string> {
    Json::Value json;
    Json::Reader().parse(text, json);
    try {
      FromJson(json, target);
    } catch (const exceptions::error& e) {
      return {e.code(), e.what()};
    }
    return {0, "no error"};
  };
  using pair = std::pair<int, int>;
  using variant = std::variant<std::monostate, int>;
  EXPECT_EQ(failure("{}", std::tuple<int>{}),
            (std::pair<int, std::string>{-1, "plx::serialization::FromJson: Array value expected."}));
  EXPECT_EQ(failure("[1,2,3]", std::tuple<int, int>{}),
            (std::pair<int, std::string>{3, "plx::serialization::FromJson: Array size is not he same as tuple size."}));
  EXPECT_EQ(failure("[1]", pair{}).second, "plx::serialization::FromJson: Array size should be exactly 2.");
  EXPECT_EQ(failure("1", pair{}).second, "plx::serialization::FromJson: Array value expected.");
  EXPECT_EQ(failure("{}", variant{}).second, "plx::serialization::FromJson: Parsing std::varaint expect array value");
  // Even monostate needs its value slot: [0,null] is accepted, [0] is not.
  EXPECT_EQ(failure("[0]", variant{}).second,
            "plx::serialization::FromJson: Parsing std::varaint requires array of size 2");
  // Two alternatives leave 0 and 1 as valid indexes, so 2 is the first one refused.
  EXPECT_EQ(failure("[2,1]", variant{}),
            (std::pair<int, std::string>{13, "plx::serialization::FromJson: Variant index out of range when deserializing"}));
  EXPECT_EQ(failure("[0,1]", variant{}).second,
            "plx::serialization::FromJson: Trying to deserialize a non-null JSON valuue as std::monostate");
}

TEST(JsonComposites, EnumerationsThroughTheirTable) {
  Json::Value written;
  ToJson(written, colour::blue);
  EXPECT_EQ(Json::FastWriter().write(written), "{\"name\":\"blue\",\"value\":7}\n");
  // A number without a table entry is written without a name, and the "name" left in `written` by
  // the previous call is gone. Reading this form back is refused, as the {"value": 5} row shows.
  ToJson(written, static_cast<colour>(5));
  EXPECT_EQ(Json::FastWriter().write(written), "{\"value\":5}\n");

  const std::string prefix = "plx::serialization::impl::EnumConversionMaps<enum plx::serialization::colour>::";
  const struct {
    const char* json;
    colour expected;
    // The text after the common prefix; when it is set, `expected` is not looked at.
    const char* error;
  } cases[] = {
      {"2", colour::green, nullptr},
      {"\"blue\"", colour::blue, nullptr},
      {R"({"value": 1, "name": "blue"})", colour::red, nullptr},  // the number wins
      {R"({"name": "green"})", colour::green, nullptr},
      {"3", colour::red, "FromNumber: unknown enum value."},  // numbers are checked against the table
      {R"({"value": 5})", colour::red, "FromNumber: unknown enum value."},
      {R"({"value": "red"})", colour::red, "FromNumber: numeric value expected."},
      {"\"purple\"", colour::red, "FromString: unknown enum name."},
      {R"({"name": 2})", colour::red, "FromString: string value expected."},
      {"true", colour::red, "EnumFromJson: Object value expected."},
      {"{}", colour::red, "EnumFromJson: Neither 'value' nor 'name' is member of JSON value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Json::Value json;
    ASSERT_TRUE(Json::Reader().parse(c.json, json));
    colour value = colour::red;
    if (!c.error) {
      FromJson(json, value);
      EXPECT_EQ(value, c.expected);
      continue;
    }
    try {
      FromJson(json, value);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.what(), prefix + c.error);
    }
  }
}

TEST_F(JsonValues, JsonPayloadForHandlers) {
  using params = std::map<std::string, std::string>;
  const params plain;
  // The presence of this key makes ToJsonValue look for an envelope inside the "json" holder.
  const params custom{{"custom_as_json", ""}};
  // A leftover value, to show that a null holder overwrites it with JSON null and still counts as
  // a payload.
  Json::Value out = 17;
  EXPECT_EQ(ToJsonValue(nullptr, out, plain), &out);
  EXPECT_TRUE(out.isNull());

  std::shared_ptr<IDataHolder> payload;
  *CreateJsonData(payload) = parse(R"({"k": 1})");
  const Json::Value* value = ToJsonValue(payload, out, plain);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ((*value)["k"], Json::Value(1));
  // Without the custom parameter, a holder of another type gives a null pointer, not a converted
  // value.
  EXPECT_EQ(ToJsonValue(bin->CreateData("int32"), out, plain), nullptr);

  // Custom data sent as an envelope inside a "json" holder: only an inner "json" value is a payload.
  std::shared_ptr<IDataHolder> carried;
  Json::Value inner(Json::objectValue);
  inner["x"] = 2;
  *CreateJsonData(carried) = json->WrapJsonEnvelope(inner, "json");
  // The envelope is stripped: `out` receives only its data, {"x":2}.
  ASSERT_EQ(ToJsonValue(carried, out, custom), &out);
  EXPECT_EQ(out, inner);
  *CreateJsonData(carried) = json->WrapJsonEnvelope(Json::Value(4), "int32");
  EXPECT_EQ(ToJsonValue(carried, out, custom), nullptr);
  EXPECT_EQ(ToJsonValue(payload, out, custom), nullptr);  // no envelope inside
}

}  // namespace

}  // namespace plx::serialization
