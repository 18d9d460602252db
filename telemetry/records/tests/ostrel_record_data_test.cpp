// Record format 3: sampling by the Fraction setting, envelopes built from events with the context messages
// their masks select, the client address in every record's geo, and the reply check.
#include "telemetry/records/formats/ostrel_record_data.h"

#include <gtest/gtest.h>

#include "telemetry/client/sampling_key.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "telemetry/records/tests/support/test_identity.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace v4 = plx::ostrel::proto;

class RecordFormatV4 : public records_test {
 protected:
  IdentityBundle bundle() {
    test_identity id;
    id.hwid = L"HW";
    auto corvil = std::make_shared<v4::Corvil>();
    corvil->set_id(5);
    id.corvil = corvil;
    return BuildIdentityBundle(id);
  }
  static v4::InternalEnvelopeWin parse(const Bytes& bytes) {
    v4::InternalEnvelopeWin envelope;
    EXPECT_TRUE(envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    return envelope;
  }
};

TEST_F(RecordFormatV4, TheFractionSelectsBySamplingKey) {
  const struct {
    const char* fraction;
    std::uint64_t key;
    bool selected;
  } rows[] = {{"10,3", 13, true}, {"10,3", 14, false}, {"1", 14, true}, {"5,7", 14, true},
              {"0", 14, false},   {nullptr, 14, true}, {"x", 14, false}};
  const auto record = registry().Create(3);
  for (const auto& r : rows) {
    use_config(r.fraction ? std::string("[Analytics.Tolbin.v4]\r\nFraction=") + r.fraction + "\r\n" : "");
    SetSamplingKey(r.key);
    EXPECT_EQ(record->IsSelectedForSending(), r.selected) << (r.fraction ? r.fraction : "default") << " " << r.key;
  }
}

TEST_F(RecordFormatV4, EachEventIsARecordWithTheMessagesItsMaskSelects) {
  const auto record = registry().CreateFromEvents(
      3, {event({28}, 123456789), event({70, 3, 9}, 5, {0x08, 0x05}, IdentityData | PlatformData)}, bundle(), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetRecordTime(), 123456789);
  const v4::InternalEnvelopeWin envelope = parse(record->GetPayload());
  ASSERT_EQ(envelope.record_size(), 2);
  const v4::InternalRecordWin& first = envelope.record(0);
  EXPECT_EQ(first.event().type(), 28);
  EXPECT_FALSE(first.event().has_subtype());
  EXPECT_EQ(first.event().time(), 12345);
  EXPECT_TRUE(first.has_product() && first.has_identity() && first.has_corvil() && first.has_platform());
  EXPECT_FALSE(first.has_browser() || first.has_placeholder());
  const v4::InternalRecordWin& second = envelope.record(1);
  EXPECT_EQ(second.event().subtype(), 3);
  EXPECT_FALSE(second.has_product() || second.has_corvil());
  EXPECT_EQ(second.identity().hwid(), "HW");
  EXPECT_EQ(second.platform().os(), 1);
  EXPECT_TRUE(second.platform().has_build());
  EXPECT_EQ(second.placeholder().unknown_fields(), std::string("\x08\x05"));

  // The stored envelope's types leave out the record without subtype.
  const auto stored = registry().CreateFromStored(3, record->GetPayload(), 0, record->GetRecordTime());
  EXPECT_EQ(stored->GetEventTypesText(), "70.3");
  EXPECT_EQ(error_lines("The event type is not specified (v4)."), 1);
  EXPECT_EQ(record->GetEventTypesText(), "28, 70.3.9");
}

TEST_F(RecordFormatV4, ABlobThatDoesNotParseKeepsWhatParsedAndTheRecord) {
  // Field 1 = 5, then a length-delimited field that announces more bytes than there are.
  const auto record =
      registry().CreateFromEvents(3, {event({1, 1}, 0, {0x08, 0x05, 0x12, 0x09, 0x61})}, bundle(), 0);
  ASSERT_NE(record, nullptr);
  const v4::InternalEnvelopeWin envelope = parse(record->GetPayload());
  ASSERT_EQ(envelope.record_size(), 1);
  EXPECT_TRUE(envelope.record(0).has_placeholder());
  EXPECT_EQ(envelope.record(0).placeholder().unknown_fields().substr(0, 2), std::string("\x08\x05"));
}

TEST_F(RecordFormatV4, TheClientAddressGoesIntoEveryRecordsGeo) {
  const auto record = registry().CreateFromEvents(3, {event({1, 1}), event({1, 2})}, bundle(), 0);
  Bytes body;
  std::shared_ptr<plx::net::HttpHeaders> headers;
  record->BuildRequestBody({10, 0, 0, 1}, body, headers);
  EXPECT_EQ(headers->Find(std::string("Content-Type")).second, "application/x-enc-sb");
  const v4::InternalEnvelopeWin with_address = parse(body);
  ASSERT_EQ(with_address.record_size(), 2);
  for (const auto& r : with_address.record()) EXPECT_EQ(r.geo().ip(), std::string("\x0a\x00\x00\x01", 4));
  record->BuildRequestBody({}, body, headers);
  const v4::InternalEnvelopeWin without_address = parse(body);
  for (const auto& r : without_address.record()) EXPECT_FALSE(r.has_geo());

  // A stored record with a geo of its own gets the (empty) address and keeps the rest of its geo.
  v4::InternalEnvelopeWin with_geo;
  with_geo.add_record()->mutable_geo()->set_field_2("Prague");
  const auto stored = registry().CreateFromStored(3, AsBytes(with_geo.SerializeAsString()), 0, 0);
  stored->BuildRequestBody({}, body, headers);
  const v4::InternalEnvelopeWin posted = parse(body);
  EXPECT_TRUE(posted.record(0).geo().has_ip());
  EXPECT_EQ(posted.record(0).geo().ip(), "");
  EXPECT_EQ(posted.record(0).geo().field_2(), "Prague");
}

TEST_F(RecordFormatV4, OnlyASuccessfulResponseIsAnAcceptance) {
  const auto record = registry().Create(3);
  const auto reply = [](bool has_success, bool success, const char* info) {
    v4::Response r;
    if (has_success) r.set_success(success);
    if (info) r.set_info(info);
    return AsBytes(r.SerializeAsString());
  };
  const struct {
    Bytes body;
    bool accepted;
    const char* text;
  } rows[] = {{reply(true, true, nullptr), true, ""},      {reply(true, true, "fine"), true, "fine"},
              {reply(true, false, "fine"), false, ""},     {reply(false, false, "fine"), false, ""},
              {Bytes{}, false, ""},                        {Bytes{0x0A, 0x09}, false, ""}};
  for (const auto& r : rows) {
    std::string text = "old";
    EXPECT_EQ(record->IsReplyAccepted(200, *plx::net::HttpHeaders::Create(), r.body, text), r.accepted);
    EXPECT_EQ(text, r.text);
  }
  EXPECT_EQ(record->GetEndpoint(true).ToString(), "https://analytics-v4.dorad.test/v4/receive/gpb");
  use_config("[Analytics.Tolbin.v4]\r\nHostName=collector.test\r\nUseGzip=0\r\n");
  EXPECT_EQ(record->GetEndpoint(true).ToString(), "https://collector.test/v4/receive/gpb");
  EXPECT_EQ(record->GetFlags() & UseGzip, 0u);
}

}  // namespace
