// The record sender's passes against a real collector: batches and their order after failures, the send gate,
// the error report and the hardware facts it reports.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "framework/registrations/keep_registered.h"
#include "plx/framework/gpb/tolbin/device_info.pb.h"
#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/records/tests/support/sender_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace current = plx::tolbin_client::proto::current;

// A record that runs `hook` while the sender builds its body, that is, in the middle of a pass.
class hooked_record final : public RecordData {
 public:
  hooked_record(std::shared_ptr<RecordData> inner, std::function<void()> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {
    Restore(Bytes(inner_->GetPayload()), inner_->GetFlags(), inner_->GetRecordTime(), EventTypeSet(inner_->GetEventTypes()));
  }
  std::int32_t GetDataFormat() const override { return inner_->GetDataFormat(); }
  bool FillFromEvents(const EventList&, const IdentityBundle&, std::uint32_t) override { return false; }
  std::wstring GetDisplayName() const override { return inner_->GetDisplayName(); }
  plx::net::Url GetEndpoint(bool secure) const override { return inner_->GetEndpoint(secure); }
  void BuildRequestBody(const Bytes& address, Bytes& body, std::shared_ptr<plx::net::HttpHeaders>& headers) const override {
    if (hook_) std::exchange(hook_, nullptr)();
    inner_->BuildRequestBody(address, body, headers);
  }
  bool IsReplyAccepted(std::int32_t status, const plx::net::HttpHeaders& h, const Bytes& reply,
                       std::string& text) const override {
    return inner_->IsReplyAccepted(status, h, reply, text);
  }
  std::wstring GetTypeName() const override { return inner_->GetTypeName(); }
  void WriteDump(const std::wstring& path, const Bytes& body, const plx::net::HttpResponse& response,
                 const Bytes& reply) const override {
    inner_->WriteDump(path, body, response, reply);
  }

 private:
  std::shared_ptr<RecordData> inner_;
  mutable std::function<void()> hook_;
};

tn::answer status(int code) {
  tn::answer a;
  a.status = code;
  return a;
}

// The event type's second number of each format-1 record the collector got, in order.
std::vector<std::uint32_t> sent_numbers(const tn::telemetry_collector& collector) {
  std::vector<std::uint32_t> numbers;
  for (const auto& envelope : collector.v3_envelopes()) numbers.push_back(envelope.record(0).event(0).type(1));
  return numbers;
}

std::vector<std::uint32_t> queued_numbers(RecordSender& sender) {
  std::vector<std::uint32_t> numbers;
  const auto records = sender.QueuedRecords()[1];
  for (const auto& record : records) numbers.push_back((*record->GetEventTypes().begin())[1]);
  return numbers;
}

class RecordSenderPasses : public sender_test {};

TEST_F(RecordSenderPasses, ThreeFailuresEndABatchAndTheUntriedRecordsKeepTheirPlace) {
  const auto ack = tn::telemetry_collector::v3_ack();
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {ack, status(503), ack, status(503), ack, status(503),
                          ack, ack, ack, ack, ack, ack, ack, ack});
  const auto sender = make_sender();
  for (std::uint32_t i = 1; i <= 10; ++i) {
    auto record = v3_record({1, i});
    // Record 1 enqueues record 11 while the pass runs: it waits for the next pass.
    if (i == 1) record = std::make_shared<hooked_record>(record, [&] { sender->Enqueue(v3_record({1, 11})); });
    sender->Enqueue(record);
  }
  sender->TriggerSend();
  EXPECT_EQ(sent_numbers(collector), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(queued_numbers(*sender), (std::vector<std::uint32_t>{11, 7, 8, 9, 10, 2, 4, 6}));
  EXPECT_EQ(files_in(storage_folder()).size(), 8u);

  sender->TriggerSend();
  EXPECT_EQ(sent_numbers(collector), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 11, 7, 8, 9, 10, 2, 4, 6}));
  EXPECT_TRUE(queued_numbers(*sender).empty());
  EXPECT_TRUE(files_in(storage_folder()).empty());
}

TEST_F(RecordSenderPasses, ACallDuringAPassReturnsAtOnceAndItsWaiterEndsWithTheExtraPass) {
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  std::atomic<bool> released{false};
  bool released_during_pass = true;
  sender->Enqueue(std::make_shared<hooked_record>(v3_record({1, 1}), [&] {
    sender->Enqueue(v3_record({1, 2}));
    // Another thread asks while this pass runs: it returns without a pass of its own.
    std::thread other([&] { sender->TriggerSend(plx::tasklib::make_reg_cookie([&] { released = true; })); });
    other.join();
    released_during_pass = released.load();
  }));
  sender->TriggerSend();
  EXPECT_FALSE(released_during_pass);
  EXPECT_TRUE(released.load());
  // The extra pass ran on this thread, after the first, and sent the record enqueued meanwhile.
  EXPECT_EQ(sent_numbers(collector), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(RecordSenderPasses, TheErrorReportReachesTheCollectorAsAFormatOneErrorRecord) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {status(503), status(503), tn::telemetry_collector::v3_ack(),
                                                            tn::telemetry_collector::v3_ack(),
                                                            tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  sender->Enqueue(v3_record({1, 2}));
  const std::int64_t before = CurrentEventTime();
  sender->TriggerSend();
  sender->TriggerSend();
  // Without a v3 identity nothing is reported; with it, Finish makes the report due.
  sender->Finish();
  EXPECT_EQ(queued(*sender), 1u);
  sender->SetIdentity(bundle);
  sender->Finish();
  EXPECT_EQ(queued(*sender), 3u);  // the record, the hardware facts and the report
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);

  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 5u);
  const auto* report = &envelopes[0].record(0);
  for (const auto& envelope : envelopes) {
    if (envelope.record(0).event(0).type(0) == 12) report = &envelope.record(0);
  }
  ASSERT_EQ(report->event_size(), 1);
  const auto& event = report->event(0);
  EXPECT_EQ(std::vector<std::uint32_t>(event.type().begin(), event.type().end()), (std::vector<std::uint32_t>{12, 1}));
  EXPECT_EQ(event.blob_type(), 1);
  current::Errors errors;
  ASSERT_TRUE(errors.ParseFromString(event.blob()));
  ASSERT_EQ(errors.error_size(), 1);
  EXPECT_EQ(errors.error(0).type(), current::ServerErrorStatusCode);
  EXPECT_EQ(errors.error(0).code(), 503);
  EXPECT_EQ(errors.error(0).count(), 2);
  EXPECT_EQ(errors.error(0).protocol(), current::HTTPS);
  // The report carries the first failure's time, in seconds.
  EXPECT_GE(event.time(), before / 10000000);
  EXPECT_LE(event.time(), CurrentEventTime() / 10000000);
}

TEST_F(RecordSenderPasses, TheHardwareFactsAreReportedOncePerMachineState) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  {
    const auto sender = make_sender();
    sender->SetIdentity(bundle);
    sender->SetIdentity(bundle);
    sender->TriggerSend();
  }
  {
    // A new sender over the same folder on the unchanged machine reports nothing.
    const auto sender = make_sender();
    sender->SetIdentity(bundle);
    EXPECT_EQ(queued(*sender), 0u);
  }
  {
    // Other facts than those last reported (another machine state) are reported again.
    const auto reported = ReadWholeFile(storage_folder(), RecordSender::k_hardware_facts_file);
    ASSERT_FALSE(reported.empty());
    ASSERT_TRUE(WriteWholeFile(storage_folder(), RecordSender::k_hardware_facts_file, {1, 2, 3}));
    const auto sender = make_sender();
    sender->SetIdentity(bundle);
    EXPECT_EQ(queued(*sender), 1u);
    EXPECT_EQ(ReadWholeFile(storage_folder(), RecordSender::k_hardware_facts_file), reported);
  }
  {
    const auto sender = make_sender(L"");
    sender->SetIdentity(bundle);
    EXPECT_EQ(queued(*sender), 0u);
  }
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  const auto& event = envelopes[0].record(0).event(0);
  EXPECT_EQ(std::vector<std::uint32_t>(event.type().begin(), event.type().end()), (std::vector<std::uint32_t>{28, 1}));
  com::dorad::analytics::proto::blob::deviceinfo::HardwareInfo info;
  ASSERT_TRUE(info.ParseFromString(event.blob()));
  EXPECT_EQ(info.device_model(), "Virtual Machine");
  EXPECT_TRUE(info.has_screen_width());
}

}  // namespace
