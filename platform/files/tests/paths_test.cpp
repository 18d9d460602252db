#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::detail::parse_path;
using plx::platform::detail::parsed_path;
using plx::platform::detail::path_kind;

class Paths : public plx::testing::machine_test {};

TEST_F(Paths, NormalisesWin32Forms) {
  plx::platform::detail::set_current_directory_unchecked(L"C:\\Users\\User");
  struct row {
    const wchar_t* in;
    const wchar_t* full;
  };
  const row rows[] = {
      {L"C:\\Windows\\System32", L"C:\\Windows\\System32"},
      {L"c:/windows//system32/", L"C:\\windows\\system32"},
      {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
      {L"C:\\..\\..\\x", L"C:\\x"},
      {L"C:\\dir.\\file. . ", L"C:\\dir\\file"},
      {L"C:\\three...\\x", L"C:\\three...\\x"},
      {L"docs\\a.txt", L"C:\\Users\\User\\docs\\a.txt"},
      {L"\\rooted", L"C:\\rooted"},
      {L"C:rel", L"C:\\Users\\User\\rel"},
      {L"D:rel", L"D:\\rel"},
      {L"\\\\.\\C:\\Windows\\..\\x", L"C:\\x"},
      {L"\\\\?\\C:\\Keep. ", L"C:\\Keep. "},
      {L"\\??\\C:\\Windows", L"C:\\Windows"},
      {L"C:", L"C:\\Users\\User"},
  };
  for (const auto& r : rows) {
    parsed_path p;
    ASSERT_EQ(parse_path(r.in, p), ERROR_SUCCESS) << r.in;
    EXPECT_EQ(p.full, r.full) << r.in;
    EXPECT_EQ(p.kind, path_kind::drive) << r.in;
  }
}

TEST_F(Paths, DevicesAndErrors) {
  parsed_path p;
  ASSERT_EQ(parse_path(L"\\\\.\\PxDriver", p), ERROR_SUCCESS);
  EXPECT_EQ(p.kind, path_kind::device);
  EXPECT_EQ(p.device_name, L"PxDriver");
  ASSERT_EQ(parse_path(L"C:\\temp\\nul.txt", p), ERROR_SUCCESS);
  EXPECT_EQ(p.kind, path_kind::device);
  EXPECT_EQ(p.device_name, L"NUL");

  struct row {
    const wchar_t* in;
    DWORD error;
  };
  const row rows[] = {
      {L"", ERROR_PATH_NOT_FOUND},
      {L"C:\\a<b", ERROR_INVALID_NAME},
      {L"C:\\a|b", ERROR_INVALID_NAME},
      {L"C:\\a\\b:c", ERROR_INVALID_NAME},
      {L"C:\\a*", ERROR_INVALID_NAME},
      {L"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {L"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
      {L"\\\\?\\C:\\a\\..\\b", ERROR_INVALID_NAME},
      {L"\\\\?\\relative", ERROR_INVALID_NAME},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_path(r.in, p), r.error) << r.in;

  EXPECT_EQ(parse_path(L"C:\\" + std::wstring(300, L'a'), p), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(parse_path(L"C:\\" + std::wstring(100, L'a') + L"\\" + std::wstring(200, L'b'), p),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(parse_path(L"\\\\?\\C:\\" + std::wstring(100, L'a') + L"\\" + std::wstring(200, L'b'), p),
            ERROR_SUCCESS);
  EXPECT_EQ(parse_path(L"C:\\dir\\*.txt", p, true), ERROR_SUCCESS);
}

TEST_F(Paths, ResolvesComponentsCaseInsensitivelyAndKeepsCase) {
  plx::platform::detail::host_path h;
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"c:\\PROGRAM FILES\\NewDir\\File.TXT", h), ERROR_SUCCESS);
  EXPECT_FALSE(h.exists);
  EXPECT_FALSE(h.parent_exists);
  EXPECT_EQ(h.path, machine().host_c("Program Files/NewDir/File.TXT"));

  std::filesystem::create_directories(machine().host_c("Program Files/NewDir"));
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"c:\\PROGRAM FILES\\newdir\\File.TXT", h), ERROR_SUCCESS);
  EXPECT_TRUE(h.parent_exists);
  EXPECT_FALSE(h.exists);
  EXPECT_EQ(h.path, machine().host_c("Program Files/NewDir/File.TXT"));

  std::ofstream(machine().host_c("Program Files/NewDir/File.TXT")) << "x";
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"C:\\program files\\NEWDIR\\file.txt", h), ERROR_SUCCESS);
  EXPECT_TRUE(h.exists);
  EXPECT_EQ(h.path, machine().host_c("Program Files/NewDir/File.TXT"));
  EXPECT_EQ(plx::platform::detail::host_to_windows(h.path), L"C:\\Program Files\\NewDir\\File.TXT");

  // At the drive's root the walk starts from the root itself.
  std::ofstream(machine().host_c("RootFile.txt")) << "x";
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"C:\\ROOTFILE.TXT", h), ERROR_SUCCESS);
  EXPECT_TRUE(h.exists);
  EXPECT_EQ(h.path, machine().host_c("RootFile.txt"));
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"C:\\RootFile.txt.new", h), ERROR_SUCCESS);
  EXPECT_FALSE(h.exists);
  EXPECT_TRUE(h.parent_exists);
  EXPECT_EQ(h.path, machine().host_c("RootFile.txt.new"));

  // A file used as a folder, and a drive the machine does not have.
  ASSERT_EQ(plx::platform::detail::windows_to_host(L"C:\\Program Files\\NewDir\\File.TXT\\x", h), ERROR_SUCCESS);
  EXPECT_FALSE(h.parent_exists);
  EXPECT_EQ(plx::platform::detail::windows_to_host(L"Q:\\x", h), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plx::platform::detail::host_to_windows("/etc/passwd"), L"");
}

}  // namespace
