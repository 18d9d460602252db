#include "settings/ini_store/file_watching.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_content.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::files::standin::WatcherChangeType;

class seen_changes {
 public:
  void operator()(WatcherChangeType type) {
    const std::lock_guard<std::mutex> guard(lock_);
    types_.push_back(type);
    changed_.notify_all();
  }
  std::vector<WatcherChangeType> wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::seconds(60), [&] { return types_.size() >= count; });
    return std::exchange(types_, {});
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<WatcherChangeType> types_;
};

class FileWatching : public plx::testing::machine_test {};

TEST_F(FileWatching, FilesOfAWatchedFolderReportTheirChanges) {
  const std::wstring folder = L"C:\\Watched\\Later";  // appears only after the watch began
  seen_changes seen;
  const auto cookie = plx::files::file_watching_orchestrator::get_watcher_for_file(
      folder, L"a.ini", [&seen](WatcherChangeType type) { seen(type); });
  const std::string text = "[s]\r\nk=1\r\n";
  plx::files::set_file_content(folder + L"\\a.ini", text.data(), text.size(), plx::files::content_create_always);
  EXPECT_EQ(seen.wait_for(1), std::vector<WatcherChangeType>{WatcherChangeType::added});
  const std::string longer = "[s]\r\nk=22\r\n";
  plx::files::set_file_content(folder + L"\\a.ini", longer.data(), longer.size(), plx::files::content_create_always);
  EXPECT_EQ(seen.wait_for(1), std::vector<WatcherChangeType>{WatcherChangeType::modified});
  ASSERT_TRUE(DeleteFileW((folder + L"\\a.ini").c_str()));
  EXPECT_EQ(seen.wait_for(1), std::vector<WatcherChangeType>{WatcherChangeType::removed});
}

TEST_F(FileWatching, OneWatcherServesAFolderAndLivesWithItsRegistrations) {
  std::weak_ptr<plx::tasklib::keep_registered> first_cookie;
  seen_changes first, second;
  auto one = plx::files::file_watching_orchestrator::get_watcher_for_file(L"C:\\W", L"one.ini",
                                                                          [&](WatcherChangeType t) { first(t); });
  auto two = plx::files::file_watching_orchestrator::get_watcher_for_file(L"c:\\w", L"two.ini",
                                                                          [&](WatcherChangeType t) { second(t); });
  one.reset();  // no callback of a released registration runs after this
  const std::string text = "x";
  plx::files::set_file_content(L"C:\\W\\one.ini", text.data(), text.size(), plx::files::content_create_always);
  plx::files::set_file_content(L"C:\\W\\two.ini", text.data(), text.size(), plx::files::content_create_always);
  EXPECT_EQ(second.wait_for(1), std::vector<WatcherChangeType>{WatcherChangeType::added});
  EXPECT_TRUE(first.wait_for(0).empty());
}

}  // namespace
