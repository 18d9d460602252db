// The binary forms against golden bytes made by protoc from the text forms beside them (tests/golden).
#include "telemetry/events/binary_forms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/mi/wrong_ifc_version.h"
#include "telemetry/events/identities.h"
#include "telemetry/events/tests/event_doubles.h"

namespace plx::event_manager {
namespace {

using testing::FakeProductIdentity;
using testing::ErrorText;
using testing::OldEvent;

std::vector<std::uint8_t> Golden(const std::string& name) {
  std::ifstream in(std::string(PLX_EVENTS_GOLDEN) + "/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CustomParamValue Text(std::wstring value) { return {CustomParamType::String, std::move(value), 0, {}}; }
CustomParamValue Number(std::int64_t value) { return {CustomParamType::Integer, {}, value, {}}; }

// Each event encodes to its golden bytes, and the golden bytes decode to the event with its time in whole
// microseconds.
TEST(EventBinaryForm, EncodesToTheGoldenBytesAndDecodesBack) {
  CustomParams params;
  params[L"z"] = {};
  params[L"\uE000"] = Number(1);
  params[L"a"] = Text(L"x");
  params[L"\U0001F600"] = Text(L"\U0001F600");
  params[L"n"] = Number(-5);
  const struct {
    std::string golden;
    EventImpl event;
    std::int64_t decoded_time;
  } cases[] = {
      {"event_without_data", EventImpl({1, 26, 1}, 15, 3, 1, 0, {}, {}), 10},
      {"event_with_data", EventImpl({-1, 1, 3}, -15, 0, 21, 2, {1, 2, 3}, params), -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::vector<std::uint8_t> golden = Golden(c.golden);
    EXPECT_EQ(SerializeEventData(c.event), golden);
    const auto decoded = ParseEventData(golden.data(), golden.size());
    EXPECT_EQ(decoded->GetType(), c.event.GetType());
    EXPECT_EQ(decoded->GetTime(), c.decoded_time);
    EXPECT_EQ(decoded->GetSessionId(), c.event.GetSessionId());
    EXPECT_EQ(decoded->GetDataType(), c.event.GetDataType());
    EXPECT_EQ(decoded->GetDataVersion(), c.event.GetDataVersion());
    EXPECT_EQ(decoded->GetData(), c.event.GetData());
    EXPECT_EQ(decoded->GetCustomParams(), c.event.GetCustomParams());
  }
  // Without data neither data version nor data is written, even with a version set.
  EventImpl versioned({1, 26, 1}, 15, 3, 1, 7, {}, {});
  EXPECT_EQ(SerializeEventData(versioned), Golden("event_without_data"));
}

TEST(EventBinaryForm, DecodesWhatOtherWritersSend) {
  const std::vector<std::uint8_t> golden = Golden("event_params_to_decode");
  const auto decoded = ParseEventData(golden.data(), golden.size());
  EXPECT_EQ(decoded->GetType(), (EventType{0, 0, 0}));
  EXPECT_EQ(decoded->GetTime(), 0);
  EXPECT_EQ(decoded->GetDataType(), 1);  // absent: the default
  EXPECT_EQ(decoded->GetSessionId(), 0);
  // Integer wins over a text of the same parameter, which stays beside it.
  const CustomParams expected{
      {L"both", {CustomParamType::Integer, L"t", 7, {}}}, {L"none", {}}, {L"text", Text(L"first")}};
  EXPECT_EQ(decoded->GetCustomParams(), expected);

  const std::uint8_t not_a_message[] = {0x0A, 0x05, 0x01};  // a length beyond the end
  EXPECT_EQ(ErrorText([&] { ParseEventData(not_a_message, sizeof not_a_message); }),
            "Cannot parse event from binary data.");
  EXPECT_EQ(ErrorText([&] { ParseProductIdentityData(not_a_message, sizeof not_a_message); }),
            "Cannot parse identity from binary data.");
  EXPECT_EQ(ErrorText([&] { ParseUserIdentityData(not_a_message, sizeof not_a_message); }),
            "Cannot parse identity from binary data.");
  // A time at the end of the int64 range is taken as it comes, never an overflow.
  const std::uint8_t huge_time[] = {0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_NO_THROW(ParseEventData(huge_time, sizeof huge_time));
}

TEST(EventBinaryForm, AcceptsOnlyTheKnownDataVersions) {
  EXPECT_NO_THROW(CheckEventDataVersion(DataVersion::V2));
  EXPECT_NO_THROW(CheckEventDataVersion(DataVersion::V3));
  EXPECT_NO_THROW(CheckIdentityDataVersion(DataVersion::V3));
  const std::string unsupported = "Unsupported version of event_manager::DataVersion";
  EXPECT_EQ(ErrorText([] { CheckEventDataVersion(static_cast<DataVersion>(4)); }), unsupported);
  EXPECT_EQ(ErrorText([] { CheckIdentityDataVersion(DataVersion::V2); }), unsupported);
}

TEST(IdentityBinaryForm, ProductIdentityWritesOnlyItsPresentGetters) {
  FakeProductIdentity identity;
  identity.code = 1;
  identity.description = L"Dorad \u00E9";
  identity.hw_id = L"";
  identity.guid = L"{G}";
  identity.custom["tolbin::ostrel_product"] = std::vector<std::uint8_t>{1, 2};
  identity.endpoint = L"E";
  identity.tenant = L"T";
  const std::vector<std::uint8_t> golden = Golden("product_identity");
  EXPECT_EQ(SerializeProductIdentityData(identity), golden);

  const auto decoded = ParseProductIdentityData(golden.data(), golden.size());
  int number = 0;
  std::wstring text;
  EXPECT_TRUE(decoded->GetProductCode(number));
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(decoded->GetProductVariant(number));
  EXPECT_TRUE(decoded->GetHwId(text));
  EXPECT_EQ(text, L"");
  EXPECT_TRUE(decoded->GetProductDescription(text));
  EXPECT_EQ(text, L"Dorad \u00E9");
  EXPECT_FALSE(decoded->GetPartnerId(text));
  EXPECT_TRUE(decoded->GetCustomDataIds().empty());
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(decoded->GetCustomData("tolbin::ostrel_product", data));
  EXPECT_FALSE(decoded->GetEndpointId(text));
}

TEST(IdentityBinaryForm, AnEmptySecondTextIsAbsentUntilDecodedFromAPresentField) {
  const detail::UserIdentity made(L"u1", L"");
  std::wstring text;
  EXPECT_FALSE(made.GetSecondaryId(text));
  EXPECT_EQ(SerializeUserIdentityData(made), (std::vector<std::uint8_t>{0x2A, 0x02, 'u', '1'}));

  const std::vector<std::uint8_t> golden = Golden("user_identity_empty_secondary");
  const auto decoded = ParseUserIdentityData(golden.data(), golden.size());
  EXPECT_TRUE(decoded->GetUuid(text));
  EXPECT_EQ(text, L"u1");
  text = L"stale";
  EXPECT_TRUE(decoded->GetSecondaryId(text));
  EXPECT_EQ(text, L"");
}

TEST(VersionChecks, AnOlderEventFailsTheCheck) {
  const OldEvent old;
  EXPECT_THROW(CheckEventVersion(old), WrongIfcVersion);
  EXPECT_NO_THROW(CheckEventVersion(EventImpl({}, 0, 0, 1, 0, {}, {})));
}

}  // namespace
}  // namespace plx::event_manager
