// The posting of records to a real collector on the loopback: what each reply makes of the record, its file,
// the error report and the dumps; records dropped without a request; failures of the transport; the wire
// form the collector decodes.
#include <gtest/gtest.h>

#include "framework/strings/conversions.h"
#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/records/tests/support/sender_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace current = plx::tolbin_client::proto::current;

tn::answer reply(int status, std::string body) {
  tn::answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

class RecordPosting : public sender_test {};

TEST_F(RecordPosting, TheReplyDecidesWhatBecomesOfTheRecord) {
  struct row {
    const char* what;
    tn::answer answer;
    bool finished;
    int entry_type;  // 0: no entry
    int entry_code;
    const wchar_t* dump;  // the dump name's start; null: no dump
  };
  const std::vector<row> rows = {
      {"acknowledged", reply(200, "Receiver-Ack: 1"), true, 0, 0, L"OK-Tolbin_v3_record-"},
      {"no acknowledgement", reply(200, "Receiver-Ack"), false, current::MissingHeader, -1, nullptr},
      // A 2xx other than 200 that the format accepts (202: a 204 carries no body to hold the acknowledgement).
      {"202 acknowledged", reply(202, "Receiver-Ack: 1"), true, current::UnexpectedStatusCode, 202,
       L"202-Tolbin_v3_record-"},
      {"refused", reply(404, "no such thing"), true, current::ClientErrorStatusCode, 404, L"404-Tolbin_v3_record-"},
      {"server error", reply(503, "busy"), false, current::ServerErrorStatusCode, 503, nullptr},
      {"captive portal", reply(302, ""), false, current::UnexpectedStatusCode, 302, nullptr},
  };
  std::vector<tn::answer> answers;
  for (const row& r : rows) answers.push_back(r.answer);
  collector.expect_posts(tn::telemetry_collector::v3_path, answers);
  ASSERT_EQ(settings->SetPropertyInt32(plx::settings::PropertyPath(L"pxcfg://tolbin_client/Common/DumpSentData"), 1),
            0);

  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::wstring storage = L"C:\\Store" + std::to_wstring(++n);
    const auto sender = make_sender(storage);
    const auto record = v3_record();
    sender->Enqueue(record);
    ASSERT_EQ(files_in(storage_folder(storage)).size(), 1u);
    sender->TriggerSend();
    EXPECT_EQ(queued(*sender), r.finished ? 0u : 1u);
    EXPECT_EQ(files_in(storage_folder(storage)).size(), r.finished ? 0u : 1u);
    const current::Errors errors = sender->Errors().Entries();
    if (r.entry_type == 0) {
      EXPECT_EQ(errors.error_size(), 0);
    } else {
      ASSERT_EQ(errors.error_size(), 1);
      EXPECT_EQ(errors.error(0).type(), r.entry_type);
      EXPECT_EQ(errors.error(0).has_code(), r.entry_code != -1);
      if (r.entry_code != -1) {
        EXPECT_EQ(errors.error(0).code(), r.entry_code);
      }
      EXPECT_EQ(errors.error(0).protocol(), current::HTTPS);
      EXPECT_EQ(errors.error(0).count(), 1);
    }
    const auto dumps = files_in(storage_folder(storage) + L"\\Dumps");
    if (!r.dump) {
      EXPECT_TRUE(dumps.empty());
      continue;
    }
    ASSERT_EQ(dumps.size(), 2u);
    const std::wstring raw = dumps[0].size() < dumps[1].size() ? dumps[0] : dumps[1];
    EXPECT_EQ(raw.rfind(r.dump, 0), 0u) << std::string(raw.begin(), raw.end());
    EXPECT_EQ(raw.size(), std::wstring(r.dump).size() + 36);
    EXPECT_NE(std::find(dumps.begin(), dumps.end(), raw + L".txt"), dumps.end());
    // The raw dump is the body as built, before gzip: the very envelope the collector inflated.
    const auto bytes = ReadWholeFile(storage_folder(storage) + L"\\Dumps", raw);
    EXPECT_EQ(AsString(bytes), collector.posts(tn::telemetry_collector::v3_path)[n - 1].body);
  }
}

TEST_F(RecordPosting, RecordsThatMayNotGoAreDroppedWithoutARequest) {
  use_config(std::string(k_collector_config) + "Fraction=2,1\r\n");
  SetSamplingKey(4);
  const auto sender = make_sender();
  const auto v4 = registry().CreateFromEvents(3, {event({5, 1}, CurrentEventTime())}, bundle, 0);
  ASSERT_NE(v4, nullptr);
  constexpr std::int64_t day = 24LL * 3600 * 10000000;
  sender->Enqueue(v4);
  sender->Enqueue(v3_record({1, 2}, CurrentEventTime() - 31 * day));
  sender->TriggerSend();
  EXPECT_EQ(log_lines(plx::log::level::info, "Format 3 is not enabled. Record dropped."), 1);
  EXPECT_EQ(log_lines(plx::log::level::info, "Record is too old. Record dropped."), 1);
  EXPECT_EQ(queued(*sender), 0u);
  EXPECT_TRUE(files_in(storage_folder()).empty());
  EXPECT_EQ(sender->Errors().Entries().error_size(), 0);
  EXPECT_TRUE(collector.server().requests().empty());
}

// A format-1 record whose body builds empty.
class empty_body_record final : public RecordData {
 public:
  empty_body_record() { Restore({1}, 0, CurrentEventTime(), {{1, 2}}); }
  std::int32_t GetDataFormat() const override { return 1; }
  bool FillFromEvents(const EventList&, const IdentityBundle&, std::uint32_t) override { return false; }
  std::wstring GetDisplayName() const override { return L"empty"; }
  plx::net::Url GetEndpoint(bool secure) const override {
    return plx::net::Url(L"collector.dorad.test", L"receive3", secure, L"");
  }
  void BuildRequestBody(const Bytes&, Bytes& body, std::shared_ptr<plx::net::HttpHeaders>& headers) const override {
    StartRequest(body, headers);
  }
  bool IsReplyAccepted(std::int32_t, const plx::net::HttpHeaders&, const Bytes&, std::string&) const override {
    return true;
  }
  std::wstring GetTypeName() const override { return L"empty"; }
  void WriteDump(const std::wstring&, const Bytes&, const plx::net::HttpResponse&, const Bytes&) const override {}
};

TEST_F(RecordPosting, AnEmptyBodyIsNeverPosted) {
  const auto sender = make_sender();
  sender->Enqueue(std::make_shared<empty_body_record>());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 1u);
  const current::Errors errors = sender->Errors().Entries();
  ASSERT_EQ(errors.error_size(), 1);
  EXPECT_EQ(errors.error(0).type(), current::Exception);
  EXPECT_FALSE(errors.error(0).has_code());
  EXPECT_EQ(errors.error(0).message(), "Record type: 1: Payload is empty");
  EXPECT_TRUE(collector.server().requests().empty());
}

TEST_F(RecordPosting, TheCollectorDecodesTheWireForm) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack(),
                                                            tn::telemetry_collector::v3_ack(),
                                                            tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  const std::int64_t before = CurrentEventTime() / 10000000;
  const std::uint8_t v4[] = {0x7F, 0, 0, 1};
  sender->SetClientIpAddress(v4, sizeof v4);
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  std::uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8};
  v6[15] = 9;
  sender->SetClientIpAddress(v6, sizeof v6);
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  use_config(std::string(k_collector_config) + "[Analytics.Tolbin]\r\nUseGzip=0\r\n");
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  const std::int64_t after = CurrentEventTime() / 10000000;

  const auto posts = collector.posts(tn::telemetry_collector::v3_path);
  ASSERT_EQ(posts.size(), 3u);
  const auto raw = collector.server().requests();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(raw[i].header("Content-Type"), "application/x-enc-sb");
    EXPECT_EQ(raw[i].header("Content-Encoding"), i < 2 ? "gzip" : "");
    EXPECT_EQ(raw[i].header("Host"), "collector.dorad.test");
  }
  const auto envelopes = collector.v3_envelopes();
  for (const auto& envelope : envelopes) {
    ASSERT_EQ(envelope.record_size(), 1);
    const auto& connection = envelope.record(0).connection();
    EXPECT_EQ(connection.origin(), 1);
    EXPECT_GE(connection.send_time(), before);
    EXPECT_LE(connection.send_time(), after);
    ASSERT_EQ(envelope.record(0).event_size(), 1);
  }
  EXPECT_EQ(envelopes[0].record(0).connection().ip(), std::string("\x7F\x00\x00\x01", 4));
  EXPECT_FALSE(envelopes[0].record(0).connection().has_ip6());
  EXPECT_EQ(envelopes[1].record(0).connection().ip6(), std::string(reinterpret_cast<const char*>(v6), 16));
  EXPECT_FALSE(envelopes[1].record(0).connection().has_ip());
}

class RecordPostingWithoutCollector : public sender_test {
 protected:
  std::string collector_endpoint() const override {
    return "127.0.0.1:" + std::to_string(tn::update_server::refusing_port());
  }
};

TEST_F(RecordPostingWithoutCollector, ATransportFailureKeepsTheRecordAndIsReported) {
  const auto sender = make_sender();
  sender->Enqueue(v3_record({1, 2}));
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 1u);
  EXPECT_EQ(files_in(storage_folder()).size(), 1u);
  EXPECT_EQ(log_lines(plx::log::level::error, "plx::tolbin_client::RecordSender::Send (events: 1.2)"), 1);
  const current::Errors errors = sender->Errors().Entries();
  ASSERT_EQ(errors.error_size(), 1);
  EXPECT_EQ(errors.error(0).type(), current::Exception);
  EXPECT_FALSE(errors.error(0).message().empty());
}

}  // namespace

namespace {

class RecordPostingWithUnwritableDumps : public sender_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = sender_test::profile();
    p.document["faults"]["create_denied"].append(plx::strings::ToUtf8(storage_folder()));
    return p;
  }
};

TEST_F(RecordPostingWithUnwritableDumps, ARecordTheCollectorTookIsDoneWhateverBecomesOfItsDump) {
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), tn::telemetry_collector::v3_ack()});
  ASSERT_EQ(settings->SetPropertyInt32(plx::settings::PropertyPath(L"pxcfg://tolbin_client/Common/DumpSentData"), 1),
            0);
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);
  EXPECT_TRUE(files_in(storage_folder()).empty());
  EXPECT_EQ(collector.posts(tn::telemetry_collector::v3_path).size(), 1u);

  // Without a storage folder there is nowhere to dump to.
  const auto memory_only = make_sender(L"");
  memory_only->Enqueue(v3_record());
  memory_only->TriggerSend();
  EXPECT_EQ(queued(*memory_only), 0u);
  EXPECT_EQ(log_lines(plx::log::level::warning, "Storage path was not set so dumps cannot be stored."), 1);
}

}  // namespace
