// The filters of a standalone peer end to end: the white list of config.def, read at the periodic run, keeps
// an event by the process's sampling key; what it keeps reaches the collector and nothing else does. A black
// list that does not parse keeps the filter read before it, and each run that reads it writes its failure to
// the client log's file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/telemetry_peer.h"
#include "tests/support/machine_files.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

// Sends events 5, 6 and 7 of product 12 and flushes them: the types of the one record the collector got.
std::vector<int> flushed_types(telemetry_peer& standalone, tn::telemetry_collector& collector) {
  const std::string time = std::to_string(CurrentEventTime());
  for (const char* type : {"5", "6", "7"}) standalone.ask(std::string("event 12 0 ") + type + " " + time, "sent");
  standalone.ask("flush 12", "flushed");
  std::vector<int> types;
  if (!collector.server().wait_for_requests(1, 60000)) return types;
  const auto records = posted_records(collector);
  EXPECT_EQ(records.size(), 1u);
  if (records.size() == 1) {
    for (const auto& event : records[0].event()) types.push_back(event.type(0));
  }
  return types;
}

class PeerFilters : public client_test, public ::testing::WithParamInterface<std::pair<int, std::vector<int>>> {
 protected:
  // The first periodic run comes 60 machine seconds after the start; the next one, after the period set in
  // config.def, not while the test runs.
  double scale() const override { return 1000; }
};

TEST_P(PeerFilters, TheWhiteListKeepsEventFiveOnlyForItsSamplingKey) {
  const auto& [key, expected] = GetParam();
  use_config(
      "[Analytics.Tolbin]\r\nHostName=collector.dorad.test\r\nWhiteList=5:10,3;7\r\n"
      "SendingPeriodSeconds=2000000000\r\n");
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  telemetry_peer standalone(machine(), L"standalone test.tolbin.standalone - 12");
  ASSERT_TRUE(standalone.ready());
  standalone.ask("sampling " + std::to_string(key), "sampling");
  // The lists are read at the periodic run.
  while (standalone.runs() < 1) Sleep(5);
  // Event 6 is on no list.
  EXPECT_EQ(flushed_types(standalone, collector), expected);
}

INSTANTIATE_TEST_SUITE_P(SamplingKeys, PeerFilters,
                         ::testing::Values(std::make_pair(13, std::vector<int>{5, 7}),
                                           std::make_pair(14, std::vector<int>{7})));

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PeerBlackList : public client_test {
 protected:
  double scale() const override { return 1000; }
  static std::string config_def(const std::string& black_list) {
    // A run every 60 machine seconds.
    return "[Analytics.Tolbin]\r\nHostName=collector.dorad.test\r\nWhiteList=5;6;7\r\nBlackList=" + black_list +
           "\r\nSendingPeriodSeconds=60\r\n";
  }
  // Waits until a whole run began after this call.
  static void next_runs(telemetry_peer& peer) {
    const std::size_t ended = peer.runs();
    while (peer.runs() < ended + 2) Sleep(5);
  }
};

TEST_F(PeerBlackList, AListThatDoesNotParseKeepsThePreviousFilterAndEachRunLogsItsFailure) {
  const std::wstring log_file = L"C:\\Windows\\Temp\\tolbin.log";
  const std::string failed = "Send Record Task Failed";
  use_config(config_def("6"));
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  telemetry_peer standalone(machine(), L"standalone test.tolbin.standalone - 12");
  ASSERT_TRUE(standalone.ready());
  standalone.ask("log " + plx::platform::to_utf8(log_file), "logging");
  next_runs(standalone);
  // The client log writes as it is called: a run that failed has written its line before it counts.
  EXPECT_EQ(occurrences(plx::testing::read_machine_file(log_file), failed), 0u);

  use_config(config_def("1:5"));
  standalone.ask("settings", "settings");
  next_runs(standalone);
  const std::size_t failures = occurrences(plx::testing::read_machine_file(log_file), failed);
  EXPECT_GE(failures, 1u);
  next_runs(standalone);
  // Each run tries again, and fails again.
  EXPECT_GT(occurrences(plx::testing::read_machine_file(log_file), failed), failures);

  // Event 6 is still on the black list read before.
  EXPECT_EQ(flushed_types(standalone, collector), (std::vector<int>{5, 7}));
}

}  // namespace
