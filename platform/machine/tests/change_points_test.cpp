// Fault injection: a process killed right before its K-th change to the machine, held before the changes a
// test names, and the log of its changes.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "platform/registry/registry.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace {

using change_points_test = plx::testing::machine_test;

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

DWORD value_three() {
  DWORD value = 0, size = sizeof value;
  return RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Changes", L"three", RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                 ERROR_SUCCESS
             ? value
             : 0;
}

bool key_exists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Changes", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST_F(change_points_test, APeerKilledBeforeItsThirdChangeLeavesExactlyTwoLanded) {
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("change_maker", {}, {"DORAD_CRASH_AT=3"}));
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(exists(L"C:\\Changes"));
  EXPECT_TRUE(key_exists());
  EXPECT_EQ(value_three(), 0u);
  EXPECT_FALSE(exists(L"C:\\Changes\\four.txt"));
  EXPECT_FALSE(exists(L"C:\\Changes\\five.txt"));
}

// With a match only the changes whose log line ends with it count: the kill lands before the first of those.
TEST_F(change_points_test, AMatchCountsOnlyTheChangesEndingWithIt) {
  struct kill_case {
    const char* match;
    bool four_landed;
  };
  // "four.txt" ends the line of its creation only, not that of the move away from it.
  for (const kill_case& c : {kill_case{"four.txt", false}, kill_case{"five.txt", true}}) {
    SCOPED_TRACE(c.match);
    // The peer makes its changes afresh: the first is the folder's creation.
    ASSERT_TRUE(!exists(L"C:\\Changes\\four.txt") || DeleteFileW(L"C:\\Changes\\four.txt"));
    ASSERT_TRUE(!exists(L"C:\\Changes") || RemoveDirectoryW(L"C:\\Changes"));
    const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer(
        "change_maker", {}, {"DORAD_CRASH_AT=1", std::string("DORAD_CRASH_MATCH=") + c.match}));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(value_three(), 3u) << "the changes before the match landed";
    EXPECT_EQ(exists(L"C:\\Changes\\four.txt"), c.four_landed);
    EXPECT_FALSE(exists(L"C:\\Changes\\five.txt"));
  }
}

// Each file change ending with one of the texts holds its thread before it lands, until the test lets it go;
// the changes between the holds land meanwhile. A registry change ("three") never holds, and without the
// events the same settings hold nothing.
TEST_F(change_points_test, AHoldStopsThePeerBeforeEachMatchingChangeUntilItIsLetGo) {
  const std::vector<std::string> settings = {"DORAD_HOLD_MATCH=three|four.txt|C:\\Changes\\five.txt",
                                             "DORAD_HOLD_EVENT=Global\\change-hold"};
  {
    const HANDLE held = CreateEventW(nullptr, FALSE, FALSE, L"Global\\change-hold-held");
    const HANDLE go = CreateEventW(nullptr, FALSE, FALSE, L"Global\\change-hold-go");
    ASSERT_TRUE(held && go);
    const pid_t peer = plx::testing::start_host_peer("change_maker", {}, settings);
    ASSERT_GT(peer, 0);
    // What has landed at each hold: the folder, the value "three", the file "four.txt" and "five.txt".
    struct landed {
      bool folder, three, four, five;
    };
    for (const landed& expected : {landed{true, true, false, false}, landed{true, true, true, false}}) {
      // A bound only for a peer that never holds; the hold itself waits for no clock.
      ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0);
      int status = 0;
      EXPECT_FALSE(plx::testing::host_peer_ended(peer, &status)) << "the peer waits at the hold";
      EXPECT_EQ(exists(L"C:\\Changes"), expected.folder);
      EXPECT_EQ(value_three() == 3u, expected.three);
      EXPECT_EQ(exists(L"C:\\Changes\\four.txt"), expected.four);
      EXPECT_EQ(exists(L"C:\\Changes\\five.txt"), expected.five);
      ASSERT_TRUE(SetEvent(go));
    }
    const int status = plx::testing::wait_host_peer(peer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(exists(L"C:\\Changes\\five.txt"));
    EXPECT_EQ(WaitForSingleObject(held, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "two holds, no third";
    CloseHandle(held);
    CloseHandle(go);
  }
  // The events gone: the peer runs through.
  ASSERT_TRUE(DeleteFileW(L"C:\\Changes\\five.txt") && RemoveDirectoryW(L"C:\\Changes"));
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("change_maker", {}, settings));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(exists(L"C:\\Changes\\five.txt"));
}

TEST_F(change_points_test, TheChangeLogListsEveryChangeWithItsCallAndPath) {
  const std::string log = (machine().root() / "changes.log").string();
  const int status =
      plx::testing::wait_host_peer(plx::testing::start_host_peer("change_maker", {}, {"DORAD_CHANGE_LOG=" + log}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "CreateDirectoryW\tC:\\Changes",
                       "RegCreateKeyExW\t\\REGISTRY\\MACHINE\\SOFTWARE\\Changes",
                       "RegSetValueExW\t\\REGISTRY\\MACHINE\\SOFTWARE\\CHANGES\\three",
                       "CreateFileW\tC:\\Changes\\four.txt",
                       "MoveFileExW\tC:\\Changes\\four.txt -> C:\\Changes\\five.txt",
                   }));
  EXPECT_TRUE(exists(L"C:\\Changes\\five.txt"));
  EXPECT_EQ(value_three(), 3u);
}

}  // namespace
