/*
 * Checks wildcard matching and the FindFirstFile family of calls. Pattern matching runs on its own
 * as a table, while the fixture's tests seed a small folder through host paths and then search it
 * through the Windows calls. A shared helper turns one search into a list of names, so order, dot
 * entries and letter case are compared together. Failing calls are followed at once by
 * GetLastError, because a later call may replace the value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/windows.h"
#include "tests/support/closed_folder.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::match_file_pattern;

TEST(FilePattern, WindowsWildcards) {
  struct row {
    const wchar_t* pattern;
    const wchar_t* name;
    bool match;
  };
  // Three rules differ from plain globbing. "*.*" also takes names without a dot, "*." takes
  // README but not a.txt, and a '?' may match nothing before a dot or at the end. In the middle it
  // still needs a character, so a?c refuses ac.
  const row rows[] = {
      {L"*", L"anything.txt", true},
      {L"*.*", L"README", true},
      {L"*.*", L".hidden", true},
      {L"*.txt", L"Notes.TXT", true},
      {L"*.txt", L"a.txt.bak", false},
      {L"*.txt", L"a.b.txt", true},
      {L"*.", L"README", true},
      {L"*.", L"a.txt", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"a??", L"ab", true},  // trailing '?' may match nothing at the end
      {L"a?.txt", L"a.txt", true},
      {L"?", L"ab", false},
      {L"setup*.exe", L"SETUP_x64.exe", true},
      {L"setup*.exe", L"setup.msi", false},
      {L"file.txt", L"FILE.TXT", true},
      {L"file.txt", L"file.txt2", false},
      {L"abc.*", L"abc", true},
      {L"*a*b*", L"xaxxbx", true},
      {L"*a*b*", L"xbxa", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(match_file_pattern(r.pattern, r.name), r.match)
        << std::filesystem::path(r.pattern).string() << " vs " << std::filesystem::path(r.name).string();
  }
  // Passing true makes letter case count; the rows above leave it out, and there *.txt matches
  // Notes.TXT.
  EXPECT_FALSE(match_file_pattern(L"File.txt", L"file.txt", true));
}

class FileFind : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::filesystem::create_directories(machine().host_c("dir/sub"));
    // Each file holds its own name as text, so its size is known. The creation order is not the
    // name order, so a sorted listing cannot come from insertion.
    for (const char* f : {"b.txt", "A.TXT", "readme", "c.log"}) std::ofstream(machine().host_c(std::string("dir/") + f)) << f;
  }
  // An empty list means the search could not start, not that it ran and found nothing.
  std::vector<std::wstring> find(const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(pattern, &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled d, so its name is taken before the next entry is asked
    // for.
    do names.push_back(d.cFileName);
    while (FindNextFileW(h, &d));
    // FindNextFileW returns FALSE for the end and for a failure alike; only the error tells them
    // apart, and it must be read before FindClose.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

TEST_F(FileFind, ListsInWindowsOrderWithDots) {
  EXPECT_EQ(find(L"C:\\dir\\*"),
            (std::vector<std::wstring>{L".", L"..", L"A.TXT", L"b.txt", L"c.log", L"readme", L"sub"}));
  EXPECT_EQ(find(L"c:\\DIR\\*.txt"), (std::vector<std::wstring>{L"A.TXT", L"b.txt"}));
  EXPECT_EQ(find(L"C:\\dir\\*."), (std::vector<std::wstring>{L".", L"..", L"readme", L"sub"}));
  EXPECT_EQ(find(L"C:\\dir\\readme"), (std::vector<std::wstring>{L"readme"}));
  // The root of a drive has no dot entries.
  auto root = find(L"C:\\*");
  EXPECT_EQ(std::count(root.begin(), root.end(), L"."), 0);
  EXPECT_EQ(std::count(root.begin(), root.end(), L"Windows"), 1);
}

TEST_F(FileFind, ReportsAttributesAndSizes) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(L"C:\\dir\\c.log", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file's text is "c.log", five bytes.
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(d.cAlternateFileName[0], L'\0');
  FindClose(h);
  // The directory limit is only a hint on Windows, but s* matches nothing here except sub.
  h = FindFirstFileExW(L"C:\\dir\\s*", FindExInfoBasic, &d, FindExSearchLimitToDirectories, nullptr, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST_F(FileFind, Errors) {
  WIN32_FIND_DATAW d;
  struct row {
    const wchar_t* pattern;
    DWORD error;
  };
  // A missing last name gives file-not-found, while a parent that is missing or is a file gives
  // path-not-found. Wildcards are accepted only in the last part.
  const row rows[] = {
      {L"C:\\dir\\*.none", ERROR_FILE_NOT_FOUND},
      {L"C:\\missing\\*", ERROR_PATH_NOT_FOUND},
      {L"C:\\dir\\b.txt\\*", ERROR_PATH_NOT_FOUND},
      {L"C:\\d*r\\*", ERROR_INVALID_NAME},
      {L"C:\\dir\\", ERROR_FILE_NOT_FOUND},
      {L"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FindFirstFileW(r.pattern, &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), r.error) << std::filesystem::path(r.pattern).string();
  }
  EXPECT_EQ(FindFirstFileExW(L"C:\\dir\\*", FindExInfoMaxInfoLevel, &d, FindExSearchNameMatch, nullptr, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x4440), &d));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileFind, AFolderWhoseDescriptorDeniesListingCannotBeSearched) {
  ASSERT_TRUE(plx::testing::CreateClosedFolder(L"C:\\dir\\closed")) << GetLastError();
  WIN32_FIND_DATAW d;
  EXPECT_EQ(FindFirstFileW(L"C:\\dir\\closed\\*", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The folder itself still shows in its parent's listing.
  const std::vector<std::wstring> names = find(L"C:\\dir\\*");
  EXPECT_NE(std::find(names.begin(), names.end(), L"closed"), names.end());
  // Without a wildcard the pattern names an entry of C:\dir, so the closed folder's own contents
  // are not listed.
  HANDLE h = FindFirstFileW(L"C:\\dir\\closed", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
}

}  // namespace
