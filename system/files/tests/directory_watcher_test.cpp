// The directory watcher on a fresh machine: changes of the directory, a directory that appears later, renames,
// overflows, several callbacks, stop and start. Every step waits for the call it expects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <set>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "system/files/directory_watcher.h"
#include "system/files/reachable_parent.h"
#include "system/files/tests/watch_recorder.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::files {
namespace {

using testing::call;
using testing::watch_recorder;
using WCT = WatcherChangeType;
constexpr DWORD k_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

void write_file(const std::wstring& path, const char* text = "x") {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
  CloseHandle(f);
}

directory_watcher::callback_type into(watch_recorder& recorder) {
  return [&recorder](std::wstring_view name, WCT kind) { recorder.record(std::wstring(name), kind); };
}

using DirectoryWatcher = plx::testing::machine_test;

TEST_F(DirectoryWatcher, BothCallbacksSeeEveryChangeInOrder) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  directory_watcher watcher(k_filter, L"C:\\Data");
  watch_recorder first, second, order;
  auto a = watcher.watch_directory([&](std::wstring_view name, WCT kind) {
    first.record(std::wstring(name), kind);
    order.record(L"first", kind);
  });
  auto b = watcher.watch_directory([&](std::wstring_view name, WCT kind) {
    second.record(std::wstring(name), kind);
    order.record(L"second", kind);
  });
  write_file(L"C:\\Data\\one.ini");
  ASSERT_TRUE(DeleteFileW(L"C:\\Data\\one.ini"));
  ASSERT_TRUE(first.wait_for({L"one.ini", WCT::removed}));
  ASSERT_TRUE(second.wait_for({L"one.ini", WCT::removed}));
  EXPECT_EQ(first.calls(), second.calls());
  EXPECT_EQ(first.calls().front(), (call{L"one.ini", WCT::added}));
  const auto calls = order.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].first, i % 2 ? L"second" : L"first");
}

TEST_F(DirectoryWatcher, ARenameGivesOldThenNewName) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  write_file(L"C:\\Data\\old.ini");
  directory_watcher watcher(FILE_NOTIFY_CHANGE_FILE_NAME, L"C:\\Data");
  watch_recorder recorder;
  auto cookie = watcher.watch_directory(into(recorder));
  ASSERT_TRUE(MoveFileExW(L"C:\\Data\\old.ini", L"C:\\Data\\new.ini", 0));
  ASSERT_TRUE(recorder.wait_for_count(2));
  EXPECT_EQ(recorder.calls(), (std::vector<call>{{L"old.ini", WCT::renamed}, {L"new.ini", WCT::renamed}}));
}

TEST_F(DirectoryWatcher, ADirectoryCreatedLaterIsFoundThroughItsParent) {
  directory_watcher watcher(k_filter, L"C:\\Later\\Deep");
  watch_recorder recorder;
  auto cookie = watcher.watch_directory(into(recorder));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Later", nullptr));
  // The target appears with a file already in it: that file is reported as added.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Later\\staging", nullptr));
  write_file(L"C:\\Later\\staging\\existing.ini");
  ASSERT_TRUE(MoveFileExW(L"C:\\Later\\staging", L"C:\\Later\\Deep", 0));
  ASSERT_TRUE(recorder.wait_for({L"existing.ini", WCT::added}));
  write_file(L"C:\\Later\\Deep\\later.ini");
  ASSERT_TRUE(recorder.wait_for({L"later.ini", WCT::added}));
}

TEST_F(DirectoryWatcher, ADirectoryRemovedAndCreatedAgainIsWatchedAgain) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  directory_watcher watcher(k_filter, L"C:\\Data");
  watch_recorder recorder;
  auto cookie = watcher.watch_directory(into(recorder));
  write_file(L"C:\\Data\\a.ini");
  ASSERT_TRUE(recorder.wait_for({L"a.ini", WCT::added}));
  ASSERT_TRUE(DeleteFileW(L"C:\\Data\\a.ini"));
  ASSERT_TRUE(RemoveDirectoryW(L"C:\\Data"));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  write_file(L"C:\\Data\\b.ini");
  ASSERT_TRUE(recorder.wait_for({L"b.ini", WCT::added}));
}

TEST_F(DirectoryWatcher, AnOverflowReportsEveryWatchedName) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  write_file(L"C:\\Data\\settings.ini");
  directory_watcher watcher(k_filter, L"C:\\Data");
  watch_recorder directory, file;
  std::latch burst_written(1);
  std::atomic<bool> held{false};
  auto d = watcher.watch_directory([&](std::wstring_view name, WCT kind) {
    // Holds the watch inside its first call until more has changed than one read can carry.
    if (!held.exchange(true)) burst_written.wait();
    directory.record(std::wstring(name), kind);
  });
  auto f = watcher.watch_file(L"Settings.INI", [&](WCT kind) { file.record(L"settings.ini", kind); });
  write_file(L"C:\\Data\\trigger.ini");
  std::set<std::wstring> names{L"settings.ini", L"trigger.ini"};
  for (int i = 0; i < 200; ++i) {
    const std::wstring name = L"a_rather_long_file_name_for_the_burst_" + std::to_wstring(i) + L".tmp";
    write_file(L"C:\\Data\\" + name);
    names.insert(name);
  }
  burst_written.count_down();
  ASSERT_TRUE(file.wait_for({L"settings.ini", WCT::modified}));
  ASSERT_TRUE(directory.wait_until([&](const std::vector<call>& calls) {
    std::set<std::wstring> modified;
    for (const call& c : calls)
      if (c.second == WCT::modified) modified.insert(c.first);
    return modified == names;
  }));
  // Watching goes on.
  write_file(L"C:\\Data\\after.ini");
  ASSERT_TRUE(directory.wait_for({L"after.ini", WCT::added}));
}

TEST_F(DirectoryWatcher, StopThenWatchAgainAndCookiesReleasedLater) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  directory_watcher watcher(k_filter, L"C:\\Data");
  watcher.stop();  // never started: nothing to do
  watch_recorder first, second;
  auto a = watcher.watch_directory(into(first));
  watcher.stop();
  a.reset();  // after stop: harmless
  auto b = watcher.watch_directory(into(second));
  write_file(L"C:\\Data\\x.ini");
  ASSERT_TRUE(second.wait_for({L"x.ini", WCT::added}));
  EXPECT_TRUE(first.calls().empty());
}

// A path that depends on a current directory (of the process or of its drive) is made absolute; a drive or
// UNC path is kept as it is.
TEST_F(DirectoryWatcher, ARelativePathIsMadeAbsolute) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Work", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Work"));
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"sub", L"C:\\Work\\sub"},
      {L"C:sub", L"C:\\Work\\sub"},
      {L"\\Top", L"C:\\Top"},
      {L"C:\\Data", L"C:\\Data"},
      {L"\\\\server\\share\\dir", L"\\\\server\\share\\dir"},
  };
  for (const auto& [given, absolute] : cases) {
    directory_watcher watcher(k_filter, given);
    EXPECT_EQ(watcher.path(), absolute) << std::wstring(given);
  }
}

// Stopping cancels the last wait of the watch: that is its ordinary end, not a failure to report.
TEST_F(DirectoryWatcher, AnOrdinaryStopLogsNoFailure) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  directory_watcher watcher(k_filter, L"C:\\Data");
  watch_recorder recorder;
  auto cookie = watcher.watch_directory(into(recorder));
  write_file(L"C:\\Data\\x.ini");
  ASSERT_TRUE(recorder.wait_for({L"x.ini", WCT::added}));
  watcher.stop();
  bool terminated = false;
  for (const auto& logged : plx::log::testing::calls_snapshot()) {
    const std::wstring text = logged.wide + std::wstring(logged.text.begin(), logged.text.end());
    EXPECT_EQ(text.find(L"experienced exception"), std::wstring::npos) << logged.text;
    terminated = terminated || text.find(L"gracefully terminated") != std::wstring::npos;
  }
  EXPECT_TRUE(terminated);  // the log was recorded at all
}

TEST(ReachableParent, PathsAndRoots) {
  EXPECT_EQ(root_path(L"C:\\a\\b"), L"C:\\");
  EXPECT_EQ(root_path(L"\\\\server\\share\\dir"), L"\\\\server\\share\\");
  EXPECT_EQ(root_path(L"relative\\dir"), L"");
  EXPECT_TRUE(paths_equal(L"C:\\a\\\\b", L"C:/a/b"));
  EXPECT_FALSE(paths_equal(L"C:\\a\\b", L"C:\\A\\b"));
  EXPECT_FALSE(paths_equal(L"C:\\a\\b", L"C:\\a\\b\\"));
}

TEST_F(DirectoryWatcher, ReachableParentWalksUpToTheRoot) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Top", nullptr));
  write_file(L"C:\\Top\\file");
  EXPECT_EQ(find_reachable_parent(L"C:\\Top\\Missing\\Deeper"), L"C:\\Top");
  EXPECT_EQ(find_reachable_parent(L"C:\\Top"), L"C:\\Top");
  EXPECT_EQ(find_reachable_parent(L"C:\\Top\\file\\below"), L"C:\\Top");  // a file is no directory
  EXPECT_EQ(find_reachable_parent(L"Q:\\Nothing\\Here"), L"Q:\\");
}

}  // namespace
}  // namespace plx::files
