// Telemetry event translation, in a module of brand 2: the dotted id parser, the id rule, the telemetry
// event's parameters, data, format and flags, the brand's product code and the two translators.
#include "telemetry/tolbin/translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/wrong_ifc_version.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/tolbin/translators.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_manager;
using namespace plx::event_manager::tolbin;
using plx::branding::Brand;
using plx::event_manager::testing::ErrorText;
using plx::tolbin_client::ParamValue;
using Id = plx::tolbin_client::EventType;

class Translation : public plx::testing::machine_test {};

std::shared_ptr<EventImpl> MakeEvent(EventType type, std::int32_t data_type = 1, CustomParams params = {}) {
  return std::make_shared<EventImpl>(type, 1234567, 3, data_type, 9, std::vector<std::uint8_t>{1, 2, 3},
                                     std::move(params));
}

CustomParamValue Text(const std::wstring& text) { return {CustomParamType::String, text, 0, {}}; }
CustomParamValue Number(std::int64_t n) { return {CustomParamType::Integer, {}, n, {}}; }

constexpr const char* kNumberExpected = "Cannot parse event type (number expected).";
constexpr const char* kTooBig = "Cannot parse event type (number is too big).";
constexpr const char* kDotExpected = "Cannot parse event type ('.' expected).";

TEST(ParseEventType, ReadsDottedNumbersAndNamesWhatIsWrong) {
  const struct {
    std::wstring text;
    Id id;
    std::string error;
  } cases[] = {
      {L"1.2.3", {1, 2, 3}, ""},
      {L"7", {7}, ""},
      {L"007.0", {7, 0}, ""},
      {L"4294967294", {4294967294u}, ""},
      {L"4294967295", {}, kTooBig},
      {L"99999999999", {}, kTooBig},
      {L"1.99999999999999999999999", {}, kTooBig},
      {L"", {}, kNumberExpected},
      {L"1.", {}, kNumberExpected},
      {L"1..2", {}, kNumberExpected},
      {L".1", {}, kNumberExpected},
      {L"+1", {}, kNumberExpected},
      {L"-1", {}, kNumberExpected},
      {L" 1", {}, kNumberExpected},
      {L"1,2", {}, kDotExpected},
      {L"1.2x", {}, kDotExpected},
      {L"1 ", {}, kDotExpected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    if (c.error.empty()) {
      EXPECT_EQ(ParseEventType(c.text), c.id);
    } else {
      EXPECT_EQ(ErrorText([&] { ParseEventType(c.text); }), c.error);
      EXPECT_THROW(ParseEventType(c.text), plx::exceptions::error);
    }
  }
}

TEST_F(Translation, TheIdFollowsTheDataTypeAndSoDoesTheRecordFormat) {
  const auto typed = MakeEvent({5, 6, 7}, 1);
  EXPECT_EQ(GetTolbinEventId(*typed), (Id{5, 1, 6, 7}));
  const auto made = MakeTolbinEvent(typed, GetTolbinEventId(*typed));
  EXPECT_EQ(made->GetType(), (Id{5, 1, 6, 7}));
  EXPECT_EQ(made->GetRecordFormat(), 1);
  EXPECT_EQ(made->GetRecordDataMask(), -1);
  // Time, data version as blob type and the bytes come with it.
  EXPECT_EQ(made->GetTime(), 1234567);
  EXPECT_EQ(made->GetBlobType(), 9);
  EXPECT_EQ(made->GetBlob(), (std::vector<std::uint8_t>{1, 2, 3}));

  const auto untyped = MakeEvent({5, 6, 7}, -1);
  EXPECT_EQ(GetTolbinEventId(*untyped), (Id{6, 7}));
  EXPECT_EQ(MakeTolbinEvent(untyped, GetTolbinEventId(*untyped))->GetRecordFormat(), 3);
  EXPECT_EQ(MakeTolbinEvent(nullptr, {1}), nullptr);
}

TEST_F(Translation, AnEventIdParameterReplacesTheIdAndStaysOutOfTheEvent) {
  const auto event = MakeEvent({5, 6, 7}, 1, {{kEventIdParam, Text(L"9.8")}, {L"kept", Text(L"yes")}});
  EXPECT_EQ(GetTolbinEventId(*event), (Id{9, 8}));
  const auto taken = MakeTolbinEvent(event, {});
  EXPECT_EQ(taken->GetType(), (Id{9, 8}));
  EXPECT_EQ(taken->GetParams().count(kEventIdParam), 0u);
  EXPECT_EQ(taken->GetParams().count(L"kept"), 1u);
  EXPECT_EQ(MakeTolbinEvent(event, {4, 4})->GetType(), (Id{4, 4}));
  // The parameter's type plays no part: an Integer has no text.
  const auto integer = MakeEvent({5, 6, 7}, 1, {{kEventIdParam, Number(98)}});
  EXPECT_EQ(ErrorText([&] { GetTolbinEventId(*integer); }), kNumberExpected);
  const auto malformed = MakeEvent({5, 6, 7}, 1, {{kEventIdParam, Text(L"9x")}});
  EXPECT_EQ(ErrorText([&] { MakeTolbinEvent(malformed, {}); }), kDotExpected);
}

TEST_F(Translation, RemovedRecordDataClearsFlagsOnlyAsAnInteger) {
  const auto integer = MakeEvent({5, 6, 7}, 1, {{kRemovedRecordDataParam, Number(0x81)}});
  EXPECT_EQ(static_cast<std::uint32_t>(MakeTolbinEvent(integer, {1})->GetRecordDataMask()), 0xFFFFFF7Eu);
  // Only the low 32 bits count.
  const auto wide = MakeEvent({5, 6, 7}, 1, {{kRemovedRecordDataParam, Number(0x100000001LL)}});
  EXPECT_EQ(static_cast<std::uint32_t>(MakeTolbinEvent(wide, {1})->GetRecordDataMask()), 0xFFFFFFFEu);
  const auto text = MakeEvent({5, 6, 7}, 1, {{kRemovedRecordDataParam, Text(L"129")}});
  EXPECT_EQ(MakeTolbinEvent(text, {1})->GetRecordDataMask(), -1);
}

TEST_F(Translation, OnlyKeysUnderTheExactReservedPrefixStayBehind) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::min() + 5;
  const auto event = MakeEvent({5, 6, 7}, 1,
                               {{L"tolbin:x", Text(L"one colon")},
                                {L"Tolbin::x", Number(big)},
                                {L"tolbin::", Text(L"prefix only")},
                                {L"tolbin::y", Number(1)},
                                {L"none", CustomParamValue{}},
                                {L"binary", CustomParamValue{CustomParamType::String, L"t", 0, {7, 7}}}});
  const auto made = MakeTolbinEvent(event, {1});
  const auto& params = made->GetParams();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params.at(L"tolbin:x").kind, ParamValue::Text);
  EXPECT_EQ(params.at(L"tolbin:x").text, L"one colon");
  EXPECT_EQ(params.at(L"Tolbin::x").kind, ParamValue::Number);
  EXPECT_EQ(params.at(L"Tolbin::x").number, big);
  EXPECT_EQ(params.at(L"binary").text, L"t");
}

TEST_F(Translation, CodeOneTakesTheBrandsTelemetryCode) {
  const struct {
    std::int32_t code;
    Brand brand;
    bool suite;
    std::int32_t mapped;
  } cases[] = {
      {1, Brand::dorad, true, 256}, {1, Brand::dorad, false, 1}, {1, Brand::xal, false, 64},
      {1, Brand::yelda, false, 500}, {1, Brand::tolvar, true, 600}, {7, Brand::brenna, false, 7},
      {-1, Brand::unknown, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapProductCodeByBrand(c.code, c.brand, c.suite), c.mapped) << c.code << " " << int(c.brand);
  }
  for (Brand brand : {Brand::unknown, Brand::brenna, Brand::pelmor, Brand::placeholder}) {
    EXPECT_THROW(MapProductCodeByBrand(1, brand, false), plx::exceptions::fatal);
    EXPECT_EQ(ErrorText([&] { MapProductCodeByBrand(1, brand, false); }), "Invalid brand");
  }
}

TEST_F(Translation, TheOstrelTranslatorReadsTheProductAndIdFromTheType) {
  OstrelEventTranslator ostrel;
  // Product 1 of this brand-2 module.
  const TranslationResult own = ostrel.Translate(MakeEvent({0x40000001, 20, 3}, 1));
  EXPECT_EQ(own.product_code, 64);
  ASSERT_TRUE(own.event);
  EXPECT_EQ(own.event->GetType(), (Id{20, 3}));
  EXPECT_EQ(own.event->GetRecordFormat(), 3);
  EXPECT_EQ(ostrel.Translate(MakeEvent({0x40000007, 1, 1}, 1)).product_code, 7);
  for (std::uint32_t first : {0xC0000001u, 0x50000001u, 0x60000001u, 0x00000001u}) {
    const TranslationResult none = ostrel.Translate(MakeEvent({static_cast<std::int32_t>(first), 20, 3}, 1));
    EXPECT_EQ(none.product_code, -1) << std::hex << first;
    EXPECT_FALSE(none.event);
  }
  EXPECT_FALSE(ostrel.Translate(nullptr).Counts());
}

TEST_F(Translation, TheDefaultTranslatorKeepsItsCodeAndChecksTheEvent) {
  tolbin::detail::DefaultTolbinTranslatorImpl translator(77);
  const TranslationResult result = translator.Translate(MakeEvent({5, 6, 7}, 1));
  EXPECT_EQ(result.product_code, 77);
  EXPECT_EQ(result.event->GetType(), (Id{5, 1, 6, 7}));
  EXPECT_THROW(translator.Translate(std::make_shared<plx::event_manager::testing::OldEvent>()), plx::WrongIfcVersion);
  // Code 1 is the running brand's: 64 here.
  EXPECT_EQ(MapProductCodeByBrand(1), 64);
}

}  // namespace
