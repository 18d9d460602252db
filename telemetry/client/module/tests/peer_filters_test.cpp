// The filters of a standalone peer end to end: the white list of config.def, read at the periodic run, keeps
// an event by the process's sampling key; what it keeps reaches the collector and nothing else does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/telemetry_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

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
  const std::string time = std::to_string(CurrentEventTime());
  for (const char* type : {"5", "6", "7"}) standalone.ask(std::string("event 12 0 ") + type + " " + time, "sent");
  standalone.ask("flush 12", "flushed");
  ASSERT_TRUE(collector.server().wait_for_requests(1, 60000));
  const auto records = posted_records(collector);
  ASSERT_EQ(records.size(), 1u);
  std::vector<int> types;
  for (const auto& event : records[0].event()) types.push_back(event.type(0));
  // Event 6 is on no list.
  EXPECT_EQ(types, expected);
}

INSTANTIATE_TEST_SUITE_P(SamplingKeys, PeerFilters,
                         ::testing::Values(std::make_pair(13, std::vector<int>{5, 7}),
                                           std::make_pair(14, std::vector<int>{7})));

}  // namespace
