// Whether a directory, or a directory above a path, carries the case-sensitive flag.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files/folders/folders.h"
#include "base/files/tests/files_fixture.h"
#include "tests/support/case_sensitive_dirs.h"

namespace plx::files {
namespace {

using testing::files_test;

// Tests the two case-sensitivity queries against a tree where SetUp flags only C:\Work\Marked and
// the root of D:. The directories are created through the host file system first and then marked
// through their Windows paths, since a mark needs an existing directory. The directory query is
// expected to answer for the named directory alone, the path query for that directory and those
// above it.
class CaseSensitivePaths : public files_test {
 protected:
  void SetUp() override {
    files_test::SetUp();
    std::filesystem::create_directories(machine().host_c("Work/Marked/Child/Grandchild"));
    std::filesystem::create_directories(machine().host_c("Work/Plain/Deep"));
    put("Marked/file.txt");
    mark(L"C:\\Work\\Marked");
    mark(L"D:\\");
  }

  // A failed ASSERT_TRUE leaves only this function. In SetUp that still keeps the test body from
  // running, but a test that calls mark itself goes on with the directory unmarked.
  static void mark(const std::wstring& directory) { ASSERT_TRUE(plx::testing::mark_case_sensitive(directory)); }
};

TEST_F(CaseSensitivePaths, TheDirectoryAndWhatLiesBelowIt) {
  struct row {
    const wchar_t* path;
    bool directory;  // is_case_sensitive_directory
    bool below;      // is_case_sensitive_path
  };
  // For Grandchild\missing.txt the file does not exist and neither Grandchild nor Child carries
  // the flag, so Marked, three levels up, decides: directory false, below true. Q: is not among
  // the machine's drives and must give false rather than an error.
  const row rows[] = {
      {L"C:\\Work\\Marked", true, true},
      {L"\\??\\C:\\Work\\Marked", true, true},
      {L"c:\\work\\MARKED\\", true, true},
      {L"C:\\Work\\Marked\\Child", false, true},
      {L"C:\\Work\\Marked\\Child\\Grandchild", false, true},
      {L"\\??\\C:\\Work\\Marked\\Child\\Grandchild\\", false, true},
      {L"C:\\Work\\Marked\\Child\\Grandchild\\missing.txt", false, true},
      {L"C:\\Work\\Marked\\file.txt", false, true},
      {L"C:\\Work\\Marked\\Missing\\deeper\\name", false, true},
      {L"C:\\Work", false, false},
      {L"C:\\Work\\Plain", false, false},
      {L"C:\\Work\\Plain\\Deep", false, false},
      {L"C:\\Work\\Missing\\name", false, false},
      {L"Q:\\Work\\Marked", false, false},
      {L"", false, false},
      // Bare drives name the root folder, not the volume.
      {L"C:", false, false},
      {L"D:", true, true},
      {L"d:", true, true},
      {L"D:\\", true, true},
      {L"\\??\\D:", true, true},
      {L"D:\\Missing\\name", false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(platform::to_utf8(r.path));
    EXPECT_EQ(is_case_sensitive_directory(r.path), r.directory);
    EXPECT_EQ(is_case_sensitive_path(r.path), r.below);
  }
}

TEST_F(CaseSensitivePaths, AMarkedSystemDriveRoot) {
  EXPECT_FALSE(is_case_sensitive_directory(L"C:"));
  mark(L"C:\\");
  EXPECT_TRUE(is_case_sensitive_directory(L"C:"));
  EXPECT_TRUE(is_case_sensitive_directory(L"\\??\\C:"));
  EXPECT_TRUE(is_case_sensitive_path(L"C:\\Work\\Plain\\Deep"));
  // The flag on the root reaches Deep only through the path query; the directory itself stays
  // unflagged.
  EXPECT_FALSE(is_case_sensitive_directory(L"C:\\Work\\Plain\\Deep"));
}

TEST_F(CaseSensitivePaths, ADirectoryThatCannotBeOpenedIsNotCaseSensitive) {
  // Held without sharing: the open for reading fails, and with it the answer.
  const HANDLE held = CreateFileW(L"C:\\Work\\Marked", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(is_case_sensitive_directory(L"C:\\Work\\Marked"));
  EXPECT_FALSE(is_case_sensitive_path(L"C:\\Work\\Marked\\Child"));
  CloseHandle(held);
  // The same query turns true once the handle is closed, so the earlier false came from the
  // refused open and not from a lost flag.
  EXPECT_TRUE(is_case_sensitive_path(L"C:\\Work\\Marked\\Child"));
}

}  // namespace
}  // namespace plx::files
