// Certificate pinning of the collector: the side request on sampled machines, pinned batches accepted only by a
// server of a pinned root, the sampling of the pinning fraction, and the error report's own unpinned client.
#include <gtest/gtest.h>

#include "plx/framework/gpb/tolbin/error_msg.pb.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/records/tests/support/sender_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace current = plx::tolbin_client::proto::current;

std::string pinning(const char* fraction, const char* test_only) {
  std::string config = std::string(k_collector_config) + "[Analytics.Tolbin]\r\nCertPinningFraction.1=" + fraction + "\r\n";
  if (test_only) config += std::string("CertPinningTestOnly=") + test_only + "\r\n";
  return config;
}

class PinnedCollector : public sender_test {
 public:
  PinnedCollector() : sender_test(tn::test_certificates().pinned) {}
};

TEST_F(PinnedCollector, TestOnlyPinningMakesOneSideRequestPerBatch) {
  use_config(pinning("1", nullptr));
  collector.expect_gets(tn::telemetry_collector::v3_path, 2);
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), tn::telemetry_collector::v3_ack(),
                          tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  const auto requests = collector.server().requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[3].method, "GET");
  EXPECT_EQ(queued(*sender), 0u);
  EXPECT_EQ(sender->Errors().Entries().error_size(), 0);
}

TEST_F(PinnedCollector, APinnedBatchIsAcceptedByAServerOfThePinnedRoot) {
  use_config(pinning("1", "0"));
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);
}

class PlainCollector : public sender_test {};

TEST_F(PlainCollector, APinnedBatchIsRefusedByAServerOfAnotherRootButTheErrorReportGoes) {
  use_config(pinning("1", "0"));
  // The error record's own unpinned client is the only one that gets through.
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 1u);
  const current::Errors errors = sender->Errors().Entries();
  ASSERT_EQ(errors.error_size(), 1);
  EXPECT_EQ(errors.error(0).type(), current::Exception);

  sender->Enqueue(registry().CreateFromEvents(1, {event({12, 1}, CurrentEventTime(), {1, 2})}, bundle, ErrorRecord));
  sender->TriggerSend();
  const auto left = sender->QueuedRecords()[1];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->GetFlags() & ErrorRecord, 0u);
  EXPECT_EQ(collector.posts(tn::telemetry_collector::v3_path).size(), 1u);
}

TEST_F(PlainCollector, TheFractionSelectsThePinnedMachinesByTheSamplingKey) {
  use_config(pinning("4", "0"));
  // Key 8: not pinned, accepted; key 7 (7 mod 4 = 3): pinned, refused by this server.
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  SetSamplingKey(8);
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);
  SetSamplingKey(7);
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 1u);
}

}  // namespace
