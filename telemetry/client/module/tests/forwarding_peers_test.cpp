// Forwarding between two processes on the machine's RPC: a forwarding peer's events reach the standalone
// peer's sender with their own time, type and parameters, the forwarder's flush sends that product there, and
// its flush-all request is answered after the pass when it asks to wait, and without wait at once when a
// pass is running (else the pass runs on the bus thread that handles the request).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/telemetry_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

class ForwardingPeers : public client_test {
 protected:
  // The delayed and periodic sends of the standalone peer stay far off: only the flush sends.
  double scale() const override { return 0.001; }
  // The posted records holding events of type 7.n.
  std::vector<plx::tolbin_data::proto::Record> forwarded() const {
    std::vector<plx::tolbin_data::proto::Record> found;
    for (const auto& record : posted_records(collector)) {
      if (record.event_size() > 0 && record.event(0).type_size() > 0 && record.event(0).type(0) == 7) {
        found.push_back(record);
      }
    }
    return found;
  }
};

TEST_F(ForwardingPeers, TheForwardersEventsReachTheStandalonePeerAndItsFlushSendsThem) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  // Without a storage folder: no hardware facts go with the pass.
  telemetry_peer standalone(machine(), L"standalone test.tolbin.standalone - 12");
  ASSERT_TRUE(standalone.ready());
  telemetry_peer forwarder(machine(), L"forwarder test.tolbin.forwarder test.tolbin.standalone");
  ASSERT_TRUE(forwarder.ready());

  const std::int64_t seconds = CurrentEventTime() / 10000000 - 3600;
  forwarder.ask("event 12 0 7.3 " + std::to_string(seconds * 10000000) + " a=xy b=z", "sent");
  forwarder.ask("event 12 0 7.4 " + std::to_string((seconds + 1) * 10000000), "sent");
  // The bus delivers on its own threads: wait for both in the standalone peer's queue.
  while (standalone.pending("12 0 1") < 2) Sleep(5);
  EXPECT_TRUE(forwarded().empty());

  forwarder.ask("flush 12", "flushed");
  for (std::size_t n = 1; forwarded().empty(); ++n) ASSERT_TRUE(collector.server().wait_for_requests(n, 60000));
  const auto records = forwarded();
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0];
  ASSERT_EQ(record.event_size(), 2);
  const auto& first = record.event(0);
  ASSERT_EQ(first.type_size(), 2);
  EXPECT_EQ(first.type(0), 7);
  EXPECT_EQ(first.type(1), 3);
  EXPECT_EQ(first.time(), seconds);
  ASSERT_EQ(first.params_size(), 2);
  std::map<std::string, std::string> params;
  for (const auto& p : first.params()) params[p.key()] = p.value();
  EXPECT_EQ(params, (std::map<std::string, std::string>{{"a", "xy"}, {"b", "z"}}));
  const auto& second = record.event(1);
  ASSERT_EQ(second.type_size(), 2);
  EXPECT_EQ(second.type(1), 4);
  EXPECT_EQ(second.time(), seconds + 1);
  EXPECT_EQ(second.params_size(), 0);
  EXPECT_EQ(standalone.pending("12 0 1"), 0u);
}

TEST_F(ForwardingPeers, AFlushAllWithWaitIsAnsweredOnceThePassEndedAndWithoutWaitAtOnceDuringAPass) {
  tn::answer held = tn::telemetry_collector::v3_ack();
  held.held = true;
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), held, tn::telemetry_collector::v3_ack()});
  telemetry_peer standalone(machine(), L"standalone test.tolbin.standalone - 12");
  ASSERT_TRUE(standalone.ready());
  telemetry_peer forwarder(machine(), L"forwarder test.tolbin.forwarder test.tolbin.standalone");
  ASSERT_TRUE(forwarder.ready());
  const std::string time = std::to_string(CurrentEventTime() - 36000000000LL);

  forwarder.ask("event 12 0 7.1 " + time, "sent");
  while (standalone.pending("12 0 1") < 1) Sleep(5);
  EXPECT_EQ(forwarder.ask("flush-all true", "flushed-all"), (telemetry_peer::line{"flushed-all", "1"}));
  // The answer came after the pass: the collector already holds the record.
  EXPECT_EQ(forwarded().size(), 1u);

  // Each event now makes its own record, whose pass posts it at once; the collector holds its answer.
  standalone.ask("set-options 1 50000", "options-set");
  forwarder.ask("event 12 0 7.2 " + time, "sent");
  ASSERT_TRUE(collector.server().wait_for_requests(2, 60000));
  // Without wait the request joins the running pass and is answered while that pass still waits on the
  // collector; one that waited for the pass would never be answered.
  EXPECT_EQ(forwarder.ask("flush-all false", "flushed-all"), (telemetry_peer::line{"flushed-all", "1"}));
  collector.server().release_held();

  // A flush-all without wait moves what waits and sends it too.
  standalone.ask("set-options 2000 50000", "options-set");
  forwarder.ask("event 12 0 7.3 " + time, "sent");
  while (standalone.pending("12 0 1") < 1) Sleep(5);
  EXPECT_EQ(forwarder.ask("flush-all false", "flushed-all"), (telemetry_peer::line{"flushed-all", "1"}));
  ASSERT_TRUE(collector.server().wait_for_requests(3, 60000));
  const auto records = forwarded();
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].event(0).type(1), i + 1);
}

}  // namespace
