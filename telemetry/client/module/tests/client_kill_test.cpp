// The process-wide client of a process killed with SIGKILL: the records it had stored survive `machine
// restart` and a new process over the same storage folder sends each once, by itself 30 machine seconds
// after its start; the events it still held in memory are lost with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <map>
#include <string>
#include <unistd.h>

#include "platform/base/wide.h"
#include "telemetry/client/module/tests/support/client_fixture.h"
#include "tests/support/host_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace pt = plx::testing;

constexpr int k_records = 10;
const std::string k_storage = "C:\\Store";

class ClientKill : public collector_down_test {};

TEST_F(ClientKill, StoredRecordsArriveOnceAfterTheRestartAndEventsNotYetInARecordAreLost) {
  const wchar_t* stored_name = L"plx.test.telemetry.stored";
  HANDLE stored = CreateEventW(nullptr, TRUE, FALSE, stored_name);
  ASSERT_NE(stored, nullptr);
  const pid_t peer = pt::start_host_peer(
      "telemetry_peer", {"enqueue", k_storage, std::to_string(k_records), plx::platform::to_utf8(stored_name)});
  ASSERT_GT(peer, 0);
  int status = 0;
  bool ended = false;
  while (WaitForSingleObject(stored, 50) == WAIT_TIMEOUT) {
    if ((ended = pt::host_peer_ended(peer, &status))) break;
  }
  CloseHandle(stored);
  ASSERT_FALSE(ended) << "the peer ended before it stored its records: " << status;
  // The ten event records and the hardware facts.
  EXPECT_EQ(files_in(storage_folder()).size(), static_cast<std::size_t>(k_records + 2));
  ::kill(peer, SIGKILL);
  status = pt::wait_host_peer(peer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  restart();
  std::vector<tn::answer> acks(k_records + 1, tn::telemetry_collector::v3_ack());
  collector.expect_posts(tn::telemetry_collector::v3_path, acks);
  const wchar_t* done_name = L"plx.test.telemetry.done";
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, done_name);
  ASSERT_NE(done, nullptr);
  FILETIME start{};
  GetSystemTimeAsFileTime(&start);
  const pid_t next = pt::start_host_peer("telemetry_peer", {"deliver", k_storage, plx::platform::to_utf8(done_name)});
  ASSERT_GT(next, 0);
  // No flush: the delayed send of the new process delivers them.
  ASSERT_TRUE(collector.server().wait_for_requests(k_records + 1, 60000));
  FILETIME arrived{};
  GetSystemTimeAsFileTime(&arrived);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  EXPECT_GE(ticks(arrived) - ticks(start), 30LL * 10000000);
  SetEvent(done);
  status = pt::wait_host_peer(next);
  CloseHandle(done);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto numbers = arrivals(3);
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(2 * k_records));
  for (const auto& [n, count] : numbers) {
    EXPECT_EQ(count, 1) << n;
    EXPECT_LT(n, 2 * k_records) << "the event held in memory came";
  }
  EXPECT_EQ(files_in(storage_folder()).size(), 1u);  // the hardware facts' last report
}

}  // namespace
