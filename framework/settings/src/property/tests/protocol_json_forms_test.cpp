// The JSON forms of the value variant and of the three event tuples, their registration with the JSON
// conversion module, and the reading of an event's data that arrived as JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/settings/src/property/protocol/json_forms.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings;
using plx::settings_lite::Blob;
using plx::settings_lite::ValueVariant;
using plx::settings_lite::WStringList;

class ProtocolJsonForms : public plx::testing::machine_test {};

Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) throw std::runtime_error(errors);
  return value;
}

// The compact text of a JSON value: jsoncpp tells integers from unsigned integers when comparing values.
std::string text(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

TEST_F(ProtocolJsonForms, ValuesReadAsTheirKindSays) {
  struct row {
    const char* json;
    ValueVariant expected;
  };
  const row rows[] = {
      {"[4, 4294967295]", std::uint32_t{4294967295u}},
      {"[0, null]", ValueVariant{}},
      {"[null, null]", ValueVariant{}},
      {"[9, null]", Blob{}},
      {"[9, [0, 255]]", Blob{0, 255}},
      {"[8, null]", WStringList{}},
      {"[8, [\"a\", \"\"]]", WStringList{L"a", L""}},
      {"[2, 7.9]", std::int32_t{7}},
      {"[2, -2147483648]", std::int32_t{-2147483647 - 1}},
      {"[3, -5]", std::int64_t{-5}},
      {"[5, 18446744073709551615]", std::uint64_t{18446744073709551615u}},
      {"[1, true]", true},
      {"[true, true]", true},
      {"[6, \"n\"]", std::string("n")},
      {"[7, \"\xC3\xA4\xF0\x9F\x98\x80\"]", std::wstring(L"\u00E4\U0001F600")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.json);
    ValueVariant value = std::int32_t{99};
    ValueFromJson(parse(r.json), value);
    EXPECT_EQ(value, r.expected);
  }
}

TEST_F(ProtocolJsonForms, ValuesWriteAsKindAndValueAndComeBackUnchanged) {
  const ValueVariant values[] = {ValueVariant{},      true,          std::int32_t{-3},  std::int64_t{-4},
                                 std::uint32_t{4294967295u},          std::uint64_t{5},  std::string("n"),
                                 std::wstring(L"\u00E4\U0001F600"),    WStringList{L"x"}, Blob{0, 255}};
  for (const ValueVariant& value : values) {
    SCOPED_TRACE(value.index());
    Json::Value json;
    ValueToJson(json, value);
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0].asUInt(), value.index());
    ValueVariant back;
    ValueFromJson(json, back);
    EXPECT_EQ(back, value);
  }
  Json::Value json;
  ValueToJson(json, std::uint32_t{4294967295u});
  EXPECT_TRUE(json[1].isUInt());
  EXPECT_EQ(json[1].asUInt(), 4294967295u);
  ValueToJson(json, Blob{0, 255});
  EXPECT_EQ(text(json[1]), "[0,255]");
}

struct refusal {
  const char* what;
  std::function<void()> read;
  std::string message;
  int code;
};

std::function<void()> value_of(const char* text) {
  return [text] {
    ValueVariant value;
    ValueFromJson(parse(text), value);
  };
}

template <class Tuple>
std::function<void()> payload_of(const char* text) {
  return [text] {
    Tuple payload;
    PayloadFromJson(parse(text), payload);
  };
}

TEST_F(ProtocolJsonForms, MalformedValuesAndPayloadsAreRefusedWithTheFrameworksTexts) {
  const std::string prefix = "plx::serialization::FromJson: ";
  const refusal rows[] = {
      {"kind 2 beyond 32 bits", value_of("[2, 4294967295]"), prefix + "Numeric value overflow.", -1},
      {"kind 4 beyond 32 bits", value_of("[4, 4294967296]"), prefix + "Numeric value overflow.", -1},
      {"a value for the empty kind", value_of("[0, 0]"),
       prefix + "Trying to deserialize a non-null JSON valuue as std::monostate", -1},
      {"a byte beyond 255", value_of("[9, [256]]"), prefix + "Numeric value overflow.", -1},
      {"a byte that is no number", value_of("[9, [\"1\"]]"), prefix + "Numeric value expected.", -1},
      {"a blob that is no array", value_of("[9, 1]"), "plx::serialization::SeqContainerFromJson: Array value expected.",
       -1},
      {"a list element that is no text", value_of("[8, [1]]"), prefix + "String value expected.", -1},
      {"a kind of 10", value_of("[10, 1]"), prefix + "Variant index out of range when deserializing", 13},
      {"a boolean that is a number", value_of("[1, 1]"), prefix + "Boolean value expected.", -1},
      {"a number that is a text", value_of("[3, \"1\"]"), prefix + "Numeric value expected.", -1},
      {"a wide text that is a number", value_of("[7, 5]"), prefix + "String value expected.", -1},
      {"a value that is no array", value_of("{}"), prefix + "Parsing std::varaint expect array value", -1},
      {"a value of one element", value_of("[2]"), prefix + "Parsing std::varaint requires array of size 2", -1},
      {"a change payload of three elements", payload_of<ChangeValueTuple>("[\"p\", [2, 5], 1]"),
       prefix + "Array size is not he same as tuple size.", 3},
      {"a change payload that is no array", payload_of<ChangeValueTuple>("5"), prefix + "Array value expected.", -1},
      {"a change payload whose path is no text", payload_of<ChangeValueTuple>("[5, [0, null]]"),
       prefix + "String value expected.", -1},
      {"a change payload with a bad value", payload_of<ChangeValueTuple>("[\"p\", [2]]"),
       prefix + "Parsing std::varaint requires array of size 2", -1},
      {"an empty payload with an element", payload_of<EmptyEventTuple>("[null]"),
       prefix + "Array size is not he same as tuple size.", 1},
      {"an announce payload of no elements", payload_of<AnnounceTuple>("[]"),
       prefix + "Array size is not he same as tuple size.", 0},
      {"an announce list that is no array", payload_of<AnnounceTuple>("[5]"),
       "plx::serialization::SeqContainerFromJson: Array value expected.", -1},
  };
  for (const refusal& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      r.read();
      ADD_FAILURE() << "accepted";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.what(), r.message);
      EXPECT_EQ(e.code(), r.code);
    }
  }
  // A negative kind fails in the JSON library's own conversion.
  EXPECT_THROW(value_of("[-1, 0]")(), Json::Exception);
  EXPECT_THROW(value_of("[4, -1]")(), Json::Exception);
}

TEST_F(ProtocolJsonForms, PayloadsWriteAsArraysAndReadBack) {
  Json::Value json;
  PayloadToJson(json, EmptyEventTuple{});
  EXPECT_EQ(text(json), "[]");
  EmptyEventTuple empty;
  PayloadFromJson(parse("[]"), empty);

  PayloadToJson(json, AnnounceTuple{{L"a", L"\u00E4"}});
  EXPECT_EQ(json, parse("[[\"a\", \"\xC3\xA4\"]]"));
  AnnounceTuple announce;
  PayloadFromJson(json, announce);
  EXPECT_EQ(announce, (AnnounceTuple{{L"a", L"\u00E4"}}));

  const ChangeValueTuple change{L"pxcfg://settings/Common/\U0001F600", std::int32_t{5}};
  PayloadToJson(json, change);
  EXPECT_EQ(text(json), text(parse("[\"pxcfg://settings/Common/\xF0\x9F\x98\x80\", [2, 5]]")));
  ChangeValueTuple back;
  PayloadFromJson(json, back);
  EXPECT_EQ(back, change);
  // A null kind counts as 0 inside a change payload too.
  PayloadFromJson(parse("[\"p\", [null, null]]"), back);
  EXPECT_EQ(back, (ChangeValueTuple{L"p", ValueVariant{}}));
}

// A "json" holder of the value.
std::shared_ptr<const plx::serialization::IDataHolder> json_holder(const Json::Value& value) {
  std::shared_ptr<plx::serialization::IDataHolder> holder;
  Json::Value* stored = plx::serialization::CreateJsonData(holder);
  if (!stored) throw std::runtime_error("no json holder");
  *stored = value;
  return holder;
}

TEST_F(ProtocolJsonForms, TheConversionModuleWrapsAndUnwrapsTheTuplesUnderTheirNames) {
  EnsureEventPayloadRegistered<ChangeValueTuple>();
  EnsureEventPayloadRegistered<AnnounceTuple>();
  EnsureEventPayloadRegistered<EmptyEventTuple>();
  const auto module = plx::serialization::JsonConversion();
  std::shared_ptr<plx::serialization::IDataHolder> holder;
  ChangeValueTuple* change = MakeEventPayload<ChangeValueTuple>(holder);
  ASSERT_NE(change, nullptr);
  *change = {L"p", std::wstring(L"\u00E4")};
  const Json::Value envelope = module->DataToJson(holder);
  EXPECT_EQ(envelope["type"].asString(), EventPayloadTypeName<ChangeValueTuple>());
  EXPECT_EQ(text(envelope["data"]), text(parse("[\"p\", [7, \"\xC3\xA4\"]]")));
  const auto back = module->DataFromJson(envelope, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(ReadEventPayload<ChangeValueTuple>(back), (ChangeValueTuple{L"p", std::wstring(L"\u00E4")}));

  Json::Value null_envelope = envelope;
  null_envelope["data"] = Json::Value();
  EXPECT_FALSE(module->DataFromJson(null_envelope, true)) << "null reads as no holder";
}

TEST_F(ProtocolJsonForms, EventDataThatArrivedAsJsonIsReadByItsEnvelopeOrAsItIs) {
  EnsureEventPayloadRegistered<AnnounceTuple>();
  EnsureEventPayloadRegistered<EmptyEventTuple>();
  const auto module = plx::serialization::JsonConversion();
  const Json::Value list = parse("[[\"a\"]]");
  const AnnounceTuple expected{{L"a"}};
  // An envelope without the format marker is read too.
  Json::Value envelope(Json::objectValue);
  envelope["type"] = EventPayloadTypeName<AnnounceTuple>();
  envelope["data"] = list;
  EXPECT_EQ(ReadEventPayload<AnnounceTuple>(json_holder(envelope)), expected);
  EXPECT_EQ(ReadEventPayload<AnnounceTuple>(json_holder(list)), expected);
  envelope["type"] = EventPayloadTypeName<EmptyEventTuple>();
  EXPECT_EQ(ReadEventPayload<AnnounceTuple>(json_holder(envelope)), std::nullopt) << "another type's envelope";
  EXPECT_EQ(ReadEventPayload<AnnounceTuple>(nullptr), std::nullopt);
  EXPECT_EQ(ReadEventPayload<AnnounceTuple>(plx::serialization::MakeWstringData(L"x")), std::nullopt);
  EXPECT_EQ(ReadEventPayload<EmptyEventTuple>(json_holder(parse("[]"))), EmptyEventTuple{});
  EXPECT_THROW(ReadEventPayload<EmptyEventTuple>(json_holder(parse("{\"x\": 1}"))), plx::exceptions::error);
  // The change-value tuple's fallback belongs to its handler: ReadEventPayload leaves JSON alone.
  const auto change = json_holder(parse("[\"p\", [2, 5]]"));
  EXPECT_EQ(ReadEventPayload<ChangeValueTuple>(change), std::nullopt);
  EXPECT_EQ(ReadJsonEventPayload<ChangeValueTuple>(change), (ChangeValueTuple{L"p", std::int32_t{5}}));
}

}  // namespace
