// The registry of record formats and the helpers both formats share: creation by id, stored payloads and
// their event types, the types' text, sampling fractions and the sameness of error entries.
#include "telemetry/records/formats/record_registry.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"
#include "telemetry/records/formats/fraction.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "tests/support/report_observer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

class RecordRegistry : public records_test {};

TEST_F(RecordRegistry, AFormatIsRegisteredOnceAndUnknownIdsGiveNothing) {
  try {
    registry().Register(1, [] { return std::shared_ptr<RecordData>(); });
    ADD_FAILURE() << "registered twice";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::tolbin_client::RecordData_Impl::creator_map::Register: already registered.");
  }
  EXPECT_EQ(registry().Create(1)->GetDataFormat(), 1);
  EXPECT_EQ(registry().Create(3)->GetDataFormat(), 3);
  EXPECT_EQ(registry().Create(2), nullptr);
  EXPECT_EQ(registry().CreateFromStored(2, {8, 1}, 0, 5), nullptr);
  EXPECT_TRUE(registry().DeserializeEventTypes(2, {8, 1}).empty());
  EXPECT_EQ(error_lines("DeserializeEventTypes : unsupported data format(2)."), 1);
}

TEST_F(RecordRegistry, StoredPayloadsGiveTheirTypesAndUnparsableOnesAnEmptySet) {
  plx::tolbin_data::proto::Record record;
  record.add_event()->add_type(28);
  record.mutable_event(0)->add_type(1);
  record.add_event()->add_type(12);
  record.mutable_event(1)->add_type(1);
  record.add_event()->add_type(28);
  record.mutable_event(2)->add_type(1);
  const std::string bytes = record.SerializeAsString();
  const auto restored = registry().CreateFromStored(1, AsBytes(bytes), UseGzip | ErrorRecord, 77);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetEventTypesText(), "12.1, 28.1");
  EXPECT_EQ(restored->GetRecordTime(), 77);
  EXPECT_EQ(AsString(restored->GetPayload()), bytes);
  EXPECT_EQ(restored->GetFlags() & ErrorRecord, ErrorRecord);

  for (const auto& [id, line] : {std::pair{1, "DeserializeEventTypes: tolbin_1 parse failed."},
                                 std::pair{3, "DeserializeEventTypes: tolbin_v4 parse failed."}}) {
    for (const Bytes& payload : {Bytes{}, Bytes{0x0A, 0x05, 0x01}}) {
      const auto empty = registry().CreateFromStored(id, payload, 0, 0);
      ASSERT_NE(empty, nullptr);
      EXPECT_TRUE(empty->GetEventTypes().empty());
      EXPECT_EQ(empty->GetEventTypesText(), "");
    }
    EXPECT_EQ(error_lines(line), 2);
  }
}

TEST_F(RecordRegistry, EventsWithoutTheirTypesAreLeftOutWithAReport) {
  plx::testing::report_observer reports;
  plx::tolbin_data::proto::Record v3;
  v3.add_event();
  v3.add_event()->add_type(5);
  EXPECT_EQ(registry().DeserializeEventTypes(1, AsBytes(v3.SerializeAsString())), (EventTypeSet{{5}}));
  EXPECT_EQ(error_lines("The event type is not specified."), 1);

  plx::ostrel::proto::InternalEnvelopeWin v4;
  v4.add_record()->mutable_event()->set_type(28);
  v4.add_record()->mutable_event()->set_subtype(1);
  auto* both = v4.add_record()->mutable_event();
  both->set_type(70);
  both->set_subtype(3);
  v4.add_record();  // without an event: skipped silently
  EXPECT_EQ(registry().DeserializeEventTypes(3, AsBytes(v4.SerializeAsString())), (EventTypeSet{{70, 3}}));
  EXPECT_EQ(error_lines("The event type is not specified (v4)."), 2);
  EXPECT_EQ(reports.count("3 Empty Tolbin Error Event type"), 3u);
}

TEST_F(RecordRegistry, ParseFractionParsesDividerAndRemainderAndRefusesTheRest) {
  const struct {
    const wchar_t* text;
    Fraction fraction;
    bool logged;
  } rows[] = {
      {L"10", {10, 9}, false},        {L" 10 , 3 ", {10, 3}, false}, {L"1.1", {1, 0}, false},
      {L"", {0, 0}, false},           {L"4", {4, 3}, false},         {L"10,3x", {10, 3}, false},
      {L"10,x", {0, 0}, true},        {L"x", {0, 0}, true},          {L"4294967295", {0, 0}, true},
      {L"99999999999", {0, 0}, true}, {L"10,4294967295", {0, 0}, true},
  };
  for (const auto& r : rows) {
    const std::size_t before = plx::log::testing::calls_snapshot().size();
    EXPECT_EQ(ParseFraction(r.text), r.fraction) << std::string(r.text, r.text + wcslen(r.text));
    const auto calls = plx::log::testing::calls_snapshot();
    ASSERT_EQ(calls.size() - before, r.logged ? 1u : 0u);
    if (r.logged) {
      EXPECT_EQ(calls.back().text, "plx::tolbin_client::ParseFraction: Cannot parse value: " +
                                       std::string(r.text, r.text + wcslen(r.text)));
    }
  }
  // The cache answers the text it holds and parses any other.
  EXPECT_EQ(ParseFractionCached(L"10,3"), (Fraction{10, 3}));
  EXPECT_EQ(ParseFractionCached(L"10,3"), (Fraction{10, 3}));
  EXPECT_EQ(ParseFractionCached(L"7"), (Fraction{7, 6}));
}

TEST_F(RecordRegistry, SameErrorComparesPresentAndAbsentFieldsButNotTheCount) {
  using plx::tolbin_client::proto::current::ErrorData;
  const auto make = [](std::function<void(ErrorData&)> fill) {
    ErrorData e;
    fill(e);
    return e;
  };
  const ErrorData base = make([](ErrorData& e) {
    e.set_type(plx::tolbin_client::proto::current::Exception);
    e.set_message("boom");
  });
  const struct {
    const char* name;
    ErrorData other;
    bool same;
  } rows[] = {
      {"equal", base, true},
      {"other count", make([&](ErrorData& e) { e = base; e.set_count(9); }), true},
      {"code on one side", make([&](ErrorData& e) { e = base; e.set_code(0); }), false},
      {"type absent on one side", make([&](ErrorData& e) { e = base; e.clear_type(); }), false},
      {"other message", make([&](ErrorData& e) { e = base; e.set_message("bang"); }), false},
      {"protocol on one side", make([&](ErrorData& e) { e = base; e.set_protocol(plx::tolbin_client::proto::current::HTTPS); }), false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SameError(base, r.other), r.same) << r.name;
    EXPECT_EQ(SameError(r.other, base), r.same) << r.name;
  }
  EXPECT_TRUE(SameError(ErrorData(), ErrorData()));
}

TEST_F(RecordRegistry, FractionSelectsByTheSamplingKey) {
  EXPECT_TRUE(IsSelectedByFraction({10, 3}, 13));
  EXPECT_FALSE(IsSelectedByFraction({10, 3}, 14));
  EXPECT_TRUE(IsSelectedByFraction({1, 0}, 14));
  EXPECT_TRUE(IsSelectedByFraction({5, 7}, 14));
  EXPECT_FALSE(IsSelectedByFraction({0, 0}, 0));
}

}  // namespace
