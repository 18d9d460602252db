// Stored records outlive the sending process and the machine: a peer process killed with SIGKILL after
// storing records, or right before any one change of a delivering pass, then `machine restart`, then a new
// peer over the same storage folder: every record reaches the collector, none is lost, and only a record
// whose file the killed pass had not yet deleted after its delivery arrives a second time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "telemetry/records/tests/support/sender_fixture.h"
#include "tests/support/host_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace pt = plx::testing;

constexpr std::int64_t k_second = 10000000;
constexpr int k_records = 20;
const std::string k_storage = "C:\\Store";

class RecordStoreKill : public sender_test {
 protected:
  // How often each event time came in the format-1 posts from the `from`-th on.
  std::map<std::int64_t, int> arrivals(std::size_t from = 0) const {
    std::map<std::int64_t, int> times;
    const auto envelopes = collector.v3_envelopes();
    for (std::size_t i = from; i < envelopes.size(); ++i) {
      for (const auto& record : envelopes[i].record()) {
        for (const auto& event : record.event()) ++times[event.time()];
      }
    }
    return times;
  }
  std::size_t posts() const { return collector.posts(tn::telemetry_collector::v3_path).size(); }
  // The restart's boot work, then this process on the restarted machine with a settings module of its own
  // again (the one of the earlier boot goes first, its file watching with it).
  void restart() {
    SetClientSettingsForTesting(nullptr);
    settings.reset();
    ASSERT_EQ(pt::run_machine_tool("restart"), 0);
    plx::platform::attach_machine(machine().root());
    use_config(config());
  }
  static int deliver(const std::vector<std::string>& env = {}) {
    return pt::wait_host_peer(pt::start_host_peer("record_store_peer", {"deliver", k_storage}, env));
  }
  static bool ended_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

TEST_F(RecordStoreKill, RecordsOfAKilledProcessAreDeliveredOnceAfterTheRestart) {
  const tn::answer refused = [] {
    tn::answer a;
    a.status = 503;
    return a;
  }();
  // The killed process's pass ends after three refusals; the next process's delivers all twenty.
  std::vector<tn::answer> answers(3, refused);
  answers.insert(answers.end(), k_records, tn::telemetry_collector::v3_ack());
  collector.expect_posts(tn::telemetry_collector::v3_path, answers);

  const wchar_t* stored_name = L"plx.test.records.stored";
  HANDLE stored = CreateEventW(nullptr, TRUE, FALSE, stored_name);
  ASSERT_NE(stored, nullptr);
  const pid_t peer = pt::start_host_peer(
      "record_store_peer",
      {"enqueue", k_storage, std::to_string(k_records), std::to_string(CurrentEventTime() - 3600 * k_second),
       plx::platform::to_utf8(stored_name)});
  ASSERT_GT(peer, 0);
  int status = 0;
  bool ended = false;
  while (WaitForSingleObject(stored, 50) == WAIT_TIMEOUT) {
    if ((ended = pt::host_peer_ended(peer, &status))) break;
  }
  CloseHandle(stored);
  ASSERT_FALSE(ended) << "the peer ended before it stored its records: " << status;
  EXPECT_EQ(posts(), 3u);
  EXPECT_EQ(files_in(storage_folder()).size(), static_cast<std::size_t>(k_records));
  ::kill(peer, SIGKILL);
  status = pt::wait_host_peer(peer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  restart();
  EXPECT_TRUE(ended_with(deliver(), 0));
  const auto delivered = arrivals(3);
  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(k_records));
  for (const auto& [time, count] : delivered) EXPECT_EQ(count, 1) << time;
  for (const auto& [time, count] : arrivals()) EXPECT_TRUE(delivered.count(time)) << "a refused record was lost";
  EXPECT_EQ(files_in(storage_folder()), std::vector<std::wstring>{});
}

// The sweep over every change of a delivering pass, split in shards that run as tests of their own.
class RecordStoreSweep : public RecordStoreKill, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int k_shards = 10;

  // Twenty records in the storage folder, stored by a sender of this process that is gone afterwards.
  void store_records(std::int64_t first) {
    const auto sender = RecordSender::Create(plx::platform::from_utf8(k_storage));
    for (int i = 0; i < k_records; ++i) sender->Enqueue(v3_record({1, 2}, first + i * k_second));
  }
  // Whether the change is to a record file of the storage folder: a delivering pass changes one only to
  // delete it after its delivery.
  static bool changes_a_record(const std::string& change) {
    return change.find(plx::platform::to_utf8(RecordSender::k_storage_folder)) != std::string::npos;
  }
};

TEST_P(RecordStoreSweep, AKillAtAnyChangeOfTheDeliveringPassLosesNoRecord) {
  tn::expectation any_post;
  any_post.method = "POST";
  any_post.path = tn::telemetry_collector::v3_path;
  any_post.times = -1;
  collector.server().expect(any_post, tn::telemetry_collector::v3_ack());

  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-record-store-changes-" + std::to_string(::getpid()) + ".log")).string();
  std::filesystem::remove(log);
  store_records(CurrentEventTime() - 3600 * k_second);
  ASSERT_TRUE(ended_with(deliver({"DORAD_CHANGE_LOG=" + log}), 0));
  ASSERT_EQ(posts(), static_cast<std::size_t>(k_records));
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  int deletions = 0;
  for (const std::string& change : changes) deletions += change.rfind("DeleteFileW\t", 0) == 0 && changes_a_record(change);
  ASSERT_EQ(deletions, k_records) << "one deletion per delivered record";

  for (std::size_t k = 1 + GetParam(); k <= changes.size(); k += k_shards) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    store_records(CurrentEventTime() - (7200 - 100 * static_cast<std::int64_t>(k)) * k_second);
    const std::size_t mark = posts();
    const int killed = deliver({"DORAD_CRASH_AT=" + std::to_string(k)});
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    restart();
    ASSERT_TRUE(ended_with(deliver(), 0));
    const auto delivered = arrivals(mark);
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(k_records)) << "every record arrives";
    int twice = 0;
    for (const auto& [time, count] : delivered) {
      EXPECT_LE(count, 2) << time;
      twice += count == 2;
    }
    EXPECT_EQ(twice, changes_a_record(changes[k - 1]) ? 1 : 0);
    EXPECT_EQ(files_in(storage_folder()), std::vector<std::wstring>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RecordStoreSweep, ::testing::Range(0, 10));

}  // namespace
