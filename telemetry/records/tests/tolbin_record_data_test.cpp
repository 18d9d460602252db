// Record format 1: records built from events and an identity bundle, their request bodies with the
// connection completed at send time, the reply check and the endpoint.
#include "telemetry/records/formats/tolbin_record_data.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/tests/support/records_fixture.h"
#include "telemetry/records/tests/support/test_identity.h"
#include "tests/support/report_observer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace v3 = plx::tolbin_data::proto;

constexpr std::int64_t kSecond = 10000000;

class RecordFormatV3 : public records_test {
 protected:
  IdentityBundle bundle() {
    test_identity id;
    id.hwid = L"HW";
    return BuildIdentityBundle(id);
  }
  std::shared_ptr<RecordData> build(const EventList& events, std::uint32_t flags = 0) {
    return registry().CreateFromEvents(1, events, bundle(), flags);
  }
  static v3::Envelope body_of(const RecordData& record, const Bytes& address) {
    Bytes body{9, 9};
    std::shared_ptr<plx::net::HttpHeaders> headers;
    record.BuildRequestBody(address, body, headers);
    EXPECT_EQ(headers->Find(std::string("Content-Type")).second, "application/x-enc-sb");
    v3::Envelope envelope;
    EXPECT_TRUE(envelope.ParseFromArray(body.data(), static_cast<int>(body.size())));
    return envelope;
  }
};

TEST_F(RecordFormatV3, NoRecordWithoutTheV3IdentityTheRecordTimeIsTheLatestEvent) {
  IdentityBundle without = bundle();
  without.v3_identity.reset();
  EXPECT_EQ(registry().CreateFromEvents(1, {event({1})}, without, 0), nullptr);

  const auto record = build({event({1, 2}, 5), event({3}, 9), event({1, 2}, 7)}, ErrorRecord);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetRecordTime(), 9);
  EXPECT_EQ(record->GetEventTypesText(), "1.2, 3");
  v3::Record stored;
  ASSERT_TRUE(stored.ParseFromArray(record->GetPayload().data(), static_cast<int>(record->GetPayloadSize())));
  EXPECT_EQ(stored.proto_version(), 18);
  EXPECT_EQ(stored.event_size(), 3);
  EXPECT_EQ(stored.identity().hwid(), "HW");
  EXPECT_EQ(stored.product().code(), 7);
  EXPECT_FALSE(stored.has_connection());
  EXPECT_EQ(record->GetDisplayName(), L"Tolbin record");
  EXPECT_EQ(record->GetTypeName(), L"Tolbin_v3_record");
}

TEST_F(RecordFormatV3, EmptyErrorEventsAreSkippedWithOneReportPerProcess) {
  plx::testing::report_observer reports;
  const auto first = build({event({12, 1}, 4), event({12, 1}, 6, {1}), event({12, 1}, 8)});
  const auto second = build({event({12, 1}, 4)});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetRecordTime(), 6);
  v3::Record stored;
  ASSERT_TRUE(stored.ParseFromArray(first->GetPayload().data(), static_cast<int>(first->GetPayloadSize())));
  EXPECT_EQ(stored.event_size(), 1);
  EXPECT_EQ(second->GetRecordTime(), 0);
  EXPECT_TRUE(second->GetEventTypes().empty());
  EXPECT_EQ(reports.count("3 Empty Tolbin Error Event Sent"), 1u);
}

TEST_F(RecordFormatV3, TheBodyIsAnEnvelopeOfOneRecordWithItsConnection) {
  const auto record = build({event({1}, kSecond)});
  const std::int64_t before = CurrentEventTime() / kSecond;
  const v3::Envelope v4_address = body_of(*record, {1, 2, 3, 4});
  const std::int64_t after = CurrentEventTime() / kSecond;
  ASSERT_EQ(v4_address.record_size(), 1);
  const v3::Connection& c = v4_address.record(0).connection();
  EXPECT_EQ(c.origin(), v3::CLIENT);
  EXPECT_TRUE(c.has_origin());
  EXPECT_GE(c.send_time(), before);
  EXPECT_LE(c.send_time(), after);
  EXPECT_EQ(c.ip(), std::string("\x01\x02\x03\x04"));
  EXPECT_FALSE(c.has_ip6());
  EXPECT_EQ(v4_address.record(0).proto_version(), 18);

  const v3::Envelope six_body = body_of(*record, Bytes(16, 0xAB));
  const v3::Connection& six = six_body.record(0).connection();
  EXPECT_EQ(six.ip6().size(), 16u);
  EXPECT_FALSE(six.has_ip());
  const v3::Envelope none_body = body_of(*record, {});
  const v3::Connection& none = none_body.record(0).connection();
  EXPECT_FALSE(none.has_ip() || none.has_ip6());

  // A payload that does not parse still goes out as one record with its connection.
  const auto broken = registry().CreateFromStored(1, {0x0A, 0x7F}, 0, 0);
  const v3::Envelope posted = body_of(*broken, {});
  ASSERT_EQ(posted.record_size(), 1);
  EXPECT_EQ(posted.record(0).connection().origin(), v3::CLIENT);
}

TEST_F(RecordFormatV3, WithUseGzipTheBodyIsCompressedAndInflatesToTheEnvelope) {
  const auto record = build({event({1}, kSecond)});
  EXPECT_EQ(record->GetFlags() & UseGzip, UseGzip) << "on by default";
  Bytes body;
  std::shared_ptr<plx::net::HttpHeaders> headers;
  record->BuildRequestBody({}, body, headers);
  const Bytes plain = body;
  record->ApplyGzip(body, *headers);
  EXPECT_EQ(headers->Find(std::string("Content-Encoding")).second, "gzip");
  z_stream stream{};
  ASSERT_EQ(inflateInit2(&stream, 31), Z_OK);
  Bytes inflated(plain.size() + 64);
  stream.next_in = body.data();
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = inflated.data();
  stream.avail_out = static_cast<uInt>(inflated.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  inflated.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(inflated, plain);

  use_config("[Analytics.Tolbin]\r\nUseGzip=0\r\n");
  EXPECT_EQ(record->GetFlags() & UseGzip, 0u);
  Bytes unchanged = plain;
  const auto fresh = plx::net::HttpHeaders::Create();
  record->ApplyGzip(unchanged, *fresh);
  EXPECT_EQ(unchanged, plain);
  EXPECT_TRUE(fresh->Entries().empty());
}

TEST_F(RecordFormatV3, OnlyTheExactAcknowledgementPrefixIsAccepted) {
  const auto record = build({});
  const struct {
    const char* reply;
    bool accepted;
  } rows[] = {{"Receiver-Ack: ok", true}, {"Receiver-Ack:", true}, {"receiver-ack: ok", false},
              {"Receiver-Ack", false},    {"", false}};
  for (const auto& r : rows) {
    std::string text = "old";
    EXPECT_EQ(record->IsReplyAccepted(200, *plx::net::HttpHeaders::Create(), AsBytes(r.reply), text), r.accepted)
        << r.reply;
    EXPECT_EQ(text, r.reply);
  }
}

TEST_F(RecordFormatV3, TheEndpointIsTheHostsReceive3AndErrorsMayGoOverHttp) {
  const auto ordinary = build({});
  const auto error = build({}, ErrorRecord);
  EXPECT_EQ(ordinary->GetEndpoint(true).ToString(), "https://analytics.dorad.test/receive3");
  use_config("[Analytics.Tolbin]\r\nHostName=collector.test\r\n");
  EXPECT_EQ(ordinary->GetEndpoint(true).ToString(), "https://collector.test/receive3");
  EXPECT_EQ(error->GetEndpoint(true).ToString(), "https://collector.test/receive3");
  ASSERT_EQ(settings->SetPropertyInt32(plx::settings::PropertyPath(L"pxcfg://tolbin_client/Common/SendErrorsByHttp"), 1),
            0);
  EXPECT_EQ(error->GetEndpoint(true).ToString(), "http://collector.test/receive3");
  EXPECT_EQ(ordinary->GetEndpoint(true).ToString(), "https://collector.test/receive3");
}

}  // namespace
