// The index of a folder's names answers case-insensitive lookups exactly as a scan of the folder does,
// whoever changed the folder and however: names created, renamed and deleted by this process, by the host and by
// another process of the machine, a folder replaced under its path, an overflowing change queue, a forked child,
// and with the index switched off.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/detail/folder_index.h"
#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace detail = plx::platform::detail;

constexpr int k_files = 100;  // well above the size from which a folder is indexed

struct row {
  const wchar_t* path;
  const char* host_name;  // the name the host has for it; nullptr: absent
};

class FolderIndex : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    detail::set_folder_index_enabled(false);  // drops the indexes earlier tests and the machine's set-up made
    detail::set_folder_index_enabled(true);
    fill("Big");
  }
  void TearDown() override {
    detail::set_folder_index_read_hook(nullptr);
    detail::set_folder_index_enabled(true);
    machine_test::TearDown();
  }

  void fill(const std::string& folder, const std::string& stem = "file", int files = k_files) {
    std::filesystem::create_directories(machine().host_c(folder));
    for (int i = 0; i < files; ++i) touch(folder + "/" + stem + std::to_string(i) + ".txt");
  }
  void touch(const std::string& relative) { std::ofstream(machine().host_c(relative)) << "x"; }

  // The host name of the last component, or "" when it does not exist.
  static std::string resolve(const wchar_t* path) {
    detail::host_path h;
    EXPECT_EQ(detail::windows_to_host(path, h), ERROR_SUCCESS) << plx::platform::to_utf8(path);
    return h.exists ? h.path.filename().string() : std::string();
  }

  static std::uint64_t answers() { return detail::folder_index_stats().index_answers; }

  // A lookup that misses indexes the folder, so that the changes which follow reach the index as events.
  void index(const wchar_t* miss) {
    EXPECT_EQ(resolve(miss), "");
    ASSERT_GE(detail::folder_index_stats().indexed_folders, 1u);
  }

  // Every row answered from the index, then the same answers from the scan with the index off.
  static void expect(const std::vector<row>& rows) {
    const std::uint64_t before = answers();
    for (const auto& r : rows) {
      EXPECT_EQ(resolve(r.path), r.host_name ? r.host_name : "") << "indexed: " << plx::platform::to_utf8(r.path);
    }
    EXPECT_EQ(answers() - before, rows.size());
    detail::set_folder_index_enabled(false);
    for (const auto& r : rows) {
      EXPECT_EQ(resolve(r.path), r.host_name ? r.host_name : "") << "scanned: " << plx::platform::to_utf8(r.path);
    }
    EXPECT_EQ(answers() - before, rows.size());
    detail::set_folder_index_enabled(true);
  }
};

// The changes both the in-process and the other-process cases make, and what a lookup then finds.
const std::vector<row> k_after_changes = {
    {L"C:\\Big\\NEW.TXT", "New.Txt"},          {L"C:\\Big\\FILE2.TXT", nullptr},
    {L"C:\\Big\\moved.txt", "Moved.TXT"},      {L"C:\\Big\\FILE3.TXT", nullptr},
    {L"C:\\Big\\subdir", "SubDir"},            {L"C:\\Big\\FILE4.TXT", "file4.txt"},
    {L"C:\\Big\\GONE.TXT", nullptr},           {L"C:\\Big\\FILE99.TXT", "file99.txt"},
    {L"C:\\Big\\NotThere", nullptr},
};

TEST_F(FolderIndex, FollowsChangesThisProcessMakes) {
  index(L"C:\\Big\\PRIME");
  const HANDLE file = CreateFileW(L"C:\\Big\\New.Txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_TRUE(MoveFileExW(L"C:\\Big\\file2.txt", L"C:\\Big\\Moved.TXT", 0));
  ASSERT_TRUE(DeleteFileW(L"C:\\Big\\file3.txt"));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Big\\SubDir", nullptr));
  // Changes made beside the machine's API are seen too.
  touch("Big/Gone.txt");
  std::filesystem::remove(machine().host_c("Big/Gone.txt"));
  expect(k_after_changes);
}

TEST_F(FolderIndex, FollowsChangesAnotherProcessMakes) {
  index(L"C:\\Big\\PRIME");
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer(
      "name_changer", {"create", "C:\\Big\\New.Txt", "move", "C:\\Big\\file2.txt", "C:\\Big\\Moved.TXT", "delete",
                       "C:\\Big\\file3.txt", "mkdir", "C:\\Big\\SubDir", "create", "C:\\Big\\Gone.txt", "delete",
                       "C:\\Big\\GONE.TXT"}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect(k_after_changes);
}

std::filesystem::path g_changed_while_read;

void change_while_read() {
  std::ofstream(g_changed_while_read / "During.txt") << "x";
  std::filesystem::remove(g_changed_while_read / "file7.txt");
  std::filesystem::rename(g_changed_while_read / "file8.txt", g_changed_while_read / "Renamed8.txt");
}

TEST_F(FolderIndex, ChangesWhileTheFolderIsReadReachTheIndex) {
  g_changed_while_read = machine().host_c("Big");
  detail::set_folder_index_read_hook(change_while_read);
  index(L"C:\\Big\\PRIME");
  detail::set_folder_index_read_hook(nullptr);
  expect({{L"C:\\Big\\DURING.TXT", "During.txt"},
          {L"C:\\Big\\FILE7.TXT", nullptr},
          {L"C:\\Big\\FILE8.TXT", nullptr},
          {L"C:\\Big\\RENAMED8.TXT", "Renamed8.txt"}});
}

TEST_F(FolderIndex, FoldsCaseAsTheScanDoes) {
  touch("Big/\xc3\x84rger.TXT");  // "Ärger.TXT"
  touch("Big/stra\xc3\x9f" "e.txt");  // "straße.txt": ß has no one-letter upper case
  touch("Big/\xf0\x9f\x98\x80.txt");  // outside the Basic Multilingual Plane
  index(L"C:\\Big\\PRIME");
  expect({
      {L"C:\\Big\\\u00e4RGER.txt", "\xc3\x84rger.TXT"},
      {L"C:\\Big\\STRA\u00dfE.TXT", "stra\xc3\x9f" "e.txt"},
      {L"C:\\Big\\STRASSE.TXT", nullptr},
      {L"C:\\Big\\\U0001F600.TXT", "\xf0\x9f\x98\x80.txt"},
      {L"C:\\Big\\FILE1.TXT.", "file1.txt"},
      {L"C:\\Big\\FILE1", nullptr},
  });
}

TEST_F(FolderIndex, ASmallFolderIsIndexedOnceItIsScannedOften) {
  fill("Small", "file", 3);
  for (int i = 0; i < 32 && detail::folder_index_stats().indexed_folders == 0; ++i) {
    EXPECT_EQ(resolve(L"C:\\Small\\MISS"), "");
  }
  ASSERT_EQ(detail::folder_index_stats().indexed_folders, 1u);
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer(
      "name_changer", {"create", "C:\\Small\\Added.txt", "move", "C:\\Small\\file0.txt", "C:\\Small\\First.txt"}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect({{L"C:\\Small\\ADDED.TXT", "Added.txt"},
          {L"C:\\Small\\FILE0.TXT", nullptr},
          {L"C:\\Small\\first.txt", "First.txt"},
          {L"C:\\Small\\FILE1.TXT", "file1.txt"}});
}

TEST_F(FolderIndex, NamesDifferingOnlyInCaseGetTheScansAnswer) {
  touch("Big/Dup.txt");
  touch("Big/DUP.txt");
  index(L"C:\\Big\\PRIME");
  const std::string indexed = resolve(L"C:\\Big\\dup.TXT");
  detail::set_folder_index_enabled(false);
  const std::string scanned = resolve(L"C:\\Big\\dup.TXT");
  EXPECT_EQ(indexed, scanned);
  EXPECT_TRUE(scanned == "Dup.txt" || scanned == "DUP.txt") << scanned;
}

TEST_F(FolderIndex, AFolderReplacedUnderItsPathIsNotAnsweredFromTheOldIndex) {
  using move = void (*)(const plx::testing::temp_machine&);
  struct replacement {
    const char* name;
    const char* folder;  // replaced by a new folder of other names
    const wchar_t* windows_folder;
    move replace;
  };
  const replacement cases[] = {
      {"folder renamed away", "Big", L"C:\\Big\\",
       [](const plx::testing::temp_machine& m) { std::filesystem::rename(m.host_c("Big"), m.host_c("Old")); }},
      {"folder deleted", "Big", L"C:\\Big\\",
       [](const plx::testing::temp_machine& m) { std::filesystem::remove_all(m.host_c("Big")); }},
      {"parent renamed away", "Top/Big", L"C:\\Top\\Big\\",
       [](const plx::testing::temp_machine& m) { std::filesystem::rename(m.host_c("Top"), m.host_c("Top2")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"Big", "Old", "Top", "Top2"}) std::filesystem::remove_all(machine().host_c(folder));
    fill(c.folder);
    const std::wstring folder = c.windows_folder;
    index((folder + L"PRIME").c_str());
    EXPECT_EQ(resolve((folder + L"FILE1.TXT").c_str()), "file1.txt");
    c.replace(machine());
    fill(c.folder, "other");
    EXPECT_EQ(resolve((folder + L"FILE1.TXT").c_str()), "");
    EXPECT_EQ(resolve((folder + L"OTHER1.TXT").c_str()), "other1.txt");
    EXPECT_EQ(resolve((folder + L"OTHER99.TXT").c_str()), "other99.txt");
  }
}

TEST_F(FolderIndex, AnOverflowingChangeQueueDropsTheIndexAndLookupsStayExact) {
  long limit = 0;
  if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%ld", &limit) != 1) limit = 0;
    std::fclose(f);
  }
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "max_queued_events is " << limit;
  index(L"C:\\Big\\PRIME");
  // Made on the host, so that no lookup drains the queue until it has overflowed.
  for (long i = 0; i <= limit; ++i) touch("Big/flood" + std::to_string(i));
  std::filesystem::remove(machine().host_c("Big/file5.txt"));
  EXPECT_EQ(resolve(L"C:\\Big\\FLOOD0"), "flood0");
  EXPECT_EQ(resolve((L"C:\\Big\\FLOOD" + std::to_wstring(limit)).c_str()), "flood" + std::to_string(limit));
  EXPECT_EQ(resolve(L"C:\\Big\\FILE5.TXT"), "");
  // Indexed again from what the folder holds now.
  index(L"C:\\Big\\PRIME");
  expect({{L"C:\\Big\\FLOOD1", "flood1"}, {L"C:\\Big\\FILE5.TXT", nullptr}, {L"C:\\Big\\FILE6.TXT", "file6.txt"}});
}

// Changes that take several reads of the queue (events of long names) all reach the index, the last ones too.
TEST_F(FolderIndex, ChangesBeyondOneReadOfTheQueueAllReachTheIndex) {
  index(L"C:\\Big\\PRIME");
  const auto long_name = [](int i) { return std::string(200, 'q') + std::to_string(i); };
  constexpr int k_long = 300;  // some 64 KiB of events
  for (int i = 0; i < k_long; ++i) touch("Big/" + long_name(i));
  std::filesystem::remove(machine().host_c("Big/file5.txt"));
  const auto upper = [&](int i) { return plx::platform::upcase(plx::platform::from_utf8(long_name(i))); };
  const std::wstring first = L"C:\\Big\\" + upper(0), last = L"C:\\Big\\" + upper(k_long - 1);
  expect({{first.c_str(), long_name(0).c_str()},
          {last.c_str(), long_name(k_long - 1).c_str()},
          {L"C:\\Big\\FILE5.TXT", nullptr},
          {L"C:\\Big\\FILE6.TXT", "file6.txt"}});
}

TEST_F(FolderIndex, WithoutTheIndexLookupsScan) {
  detail::set_folder_index_enabled(false);
  const std::uint64_t before = answers();
  EXPECT_EQ(resolve(L"C:\\Big\\FILE1.TXT"), "file1.txt");
  ASSERT_TRUE(MoveFileExW(L"C:\\Big\\file1.txt", L"C:\\Big\\Renamed.txt", 0));
  EXPECT_EQ(resolve(L"C:\\Big\\FILE1.TXT"), "");
  EXPECT_EQ(resolve(L"C:\\Big\\RENAMED.TXT"), "Renamed.txt");
  EXPECT_EQ(detail::folder_index_stats().indexed_folders, 0u);
  EXPECT_EQ(answers(), before);
}

TEST_F(FolderIndex, AForkedChildLeavesTheParentsChangesToTheParent) {
  index(L"C:\\Big\\PRIME");
  touch("Big/Late.txt");  // queued for this process, not yet drained
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own lookups must neither fail nor take the event from the parent's queue.
    detail::host_path h;
    const bool found = detail::windows_to_host(L"C:\\Big\\LATE.TXT", h) == ERROR_SUCCESS && h.exists;
    ::_exit(found ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect({{L"C:\\Big\\LATE.TXT", "Late.txt"}});
}

}  // namespace
