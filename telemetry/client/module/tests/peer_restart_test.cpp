// A standalone peer with a storage folder whose collector is down keeps its records on disk through its
// close, with the report of its failed sends; after `machine restart` a new peer over the folder sends each
// of them once by itself, and what it queues later goes with the periodic send, a period of the setting after
// the first one (the collector stamps each post with the machine's time).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/telemetry_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
using line = telemetry_peer::line;

constexpr std::int64_t k_second = 10000000;  // machine time, 100 ns

std::int64_t machine_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

class PeerRestart : public collector_down_test {
 protected:
  static std::string event(int n) { return "event 12 0 7." + std::to_string(n) + " " + std::to_string(CurrentEventTime()); }
};

TEST_F(PeerRestart, RecordsKeptWhileTheCollectorIsDownArriveOnceAfterTheRestartAndLaterOnesFollowThePeriod) {
  const wchar_t* arguments = L"standalone test.tolbin.standalone C:\\Store 12";
  {
    telemetry_peer first(machine(), arguments);
    ASSERT_TRUE(first.ready());
    first.ask("set-options 2 50000", "options-set");
    // Three records made by full queues, and one event that waits for the close.
    for (int n = 0; n < 7; ++n) first.ask(event(n), "sent");
    EXPECT_EQ(first.pending("12 0 1"), 1u);
    first.ask("close", "closed");
    EXPECT_EQ(first.ask("wait infinite", "waited"), (line{"waited", "1"}));
  }
  // The four event records, the hardware facts, the hardware facts' last report and, when a send was tried
  // before the close (the peer's machine may not have been online yet), the report of the sends that
  // failed: each file but the last report is a record to send.
  const std::size_t stored = files_in(storage_folder()).size();
  ASSERT_TRUE(stored == 6 || stored == 7) << stored;
  const std::map<std::int32_t, int> error_report =
      stored == 7 ? std::map<std::int32_t, int>{{1, 1}} : std::map<std::int32_t, int>{};

  // A period longer than the default: a later send that came by the default would come too early.
  restart("[Analytics.Tolbin]\r\nHostName=collector.dorad.test\r\nSendingPeriodSeconds=7200\r\n");
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         std::vector<tn::answer>(stored, tn::telemetry_collector::v3_ack()));
  collector.server().stamp_requests(machine_now);
  const std::int64_t start = machine_now();
  telemetry_peer next(machine(), arguments);
  ASSERT_TRUE(next.ready());
  // No flush: the delayed send delivers what the first peer stored.
  ASSERT_TRUE(collector.server().wait_for_requests(stored - 1, 60000));
  auto posts = collector.posts(tn::telemetry_collector::v3_path);
  EXPECT_GE(posts.front().arrived - start, 30 * k_second);
  EXPECT_EQ(arrivals(7), (std::map<std::int32_t, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
  EXPECT_EQ(arrivals(12), error_report);
  EXPECT_EQ(arrivals(28), (std::map<std::int32_t, int>{{1, 1}}));  // the hardware facts

  // Queued after the first periodic run, the event waits for the next one.
  while (next.runs() < 1) Sleep(5);
  next.ask(event(9), "sent");
  ASSERT_TRUE(collector.server().wait_for_requests(stored, 60000));
  posts = collector.posts(tn::telemetry_collector::v3_path);
  EXPECT_GE(posts.back().arrived - start, (60 + 7200) * k_second);
  EXPECT_EQ(arrivals(7)[9], 1);
  next.finish();
  EXPECT_EQ(files_in(storage_folder()).size(), 1u);  // the hardware facts' last report
}

}  // namespace
