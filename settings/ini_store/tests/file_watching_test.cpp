#include "settings/ini_store/file_watching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "platform/base/errors.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::files::WatcherChangeType;

// The kinds delivered to one registration. The watcher may tell one change more than once (an entry found
// both by the first listing of a folder and by its change records), so tests wait for a kind to arrive.
class seen_changes {
 public:
  void operator()(WatcherChangeType type) {
    const std::lock_guard<std::mutex> guard(lock_);
    types_.push_back(type);
    changed_.notify_all();
  }
  // True once `type` arrived (within a long bound); what came up to it is dropped.
  bool wait_for(WatcherChangeType type) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto arrived = [&] { return std::find(types_.begin(), types_.end(), type) != types_.end(); };
    if (!changed_.wait_for(guard, std::chrono::seconds(60), arrived)) return false;
    types_.erase(types_.begin(), std::find(types_.begin(), types_.end(), type) + 1);
    return true;
  }
  std::vector<WatcherChangeType> taken() {
    const std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(types_, {});
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<WatcherChangeType> types_;
};

// Writes in place (a replacing write through a temporary file would be reported as a rename).
void write_file(const std::wstring& path, const std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);
}

// The watchers run on task-library threads, which outlive each test.
class FileWatching : public plx::testing::suite_machine_test {};

TEST_F(FileWatching, FilesOfAWatchedFolderReportTheirChanges) {
  const std::wstring watched = folder() + L"\\Watched";
  const std::wstring later = watched + L"\\Later";  // appears only after the watch began
  seen_changes seen;
  const auto cookie = plx::files::file_watching_orchestrator::get_watcher_for_file(
      later, L"a.ini", [&seen](WatcherChangeType type) { seen(type); });
  ASSERT_TRUE(CreateDirectoryW(watched.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(later.c_str(), nullptr));
  write_file(later + L"\\a.ini", "[s]\r\nk=1\r\n");
  EXPECT_TRUE(seen.wait_for(WatcherChangeType::added));
  write_file(later + L"\\a.ini", "[s]\r\nk=22\r\n");
  EXPECT_TRUE(seen.wait_for(WatcherChangeType::modified));
  ASSERT_TRUE(DeleteFileW((later + L"\\a.ini").c_str()));
  EXPECT_TRUE(seen.wait_for(WatcherChangeType::removed));
}

TEST_F(FileWatching, OneWatcherServesAFolderAndLivesWithItsRegistrations) {
  std::weak_ptr<plx::tasklib::keep_registered> first_cookie;
  seen_changes first, second;
  const std::wstring w = folder() + L"\\W";
  std::wstring lower = w;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  auto one = plx::files::file_watching_orchestrator::get_watcher_for_file(w, L"one.ini",
                                                                          [&](WatcherChangeType t) { first(t); });
  auto two = plx::files::file_watching_orchestrator::get_watcher_for_file(lower, L"two.ini",
                                                                          [&](WatcherChangeType t) { second(t); });
  one.reset();  // no callback of a released registration runs after this
  ASSERT_TRUE(CreateDirectoryW(w.c_str(), nullptr));
  write_file(w + L"\\one.ini", "x");
  write_file(w + L"\\two.ini", "x");
  EXPECT_TRUE(second.wait_for(WatcherChangeType::added));
  EXPECT_TRUE(first.taken().empty());
}

}  // namespace
