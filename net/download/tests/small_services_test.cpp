#include <string>

#include <gtest/gtest.h>

#include "net/download/small_services/small_services.h"
#include "platform/windows.h"
#include "tests/support/junctions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::downloader::CanUseFolder;
using plx::downloader::FormatNumberLocale;

bool is_folder(const wchar_t* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class FolderCheck : public plx::testing::machine_test {};

TEST_F(FolderCheck, OnlyDriveRootedPathsWithoutLinksServe) {
  for (const wchar_t* bad : {L"", L"\\\\server\\share\\x", L"Program\\Dorad", L"1:\\x", L"CC:\\x"}) {
    EXPECT_FALSE(CanUseFolder(bad)) << bad;
  }
  EXPECT_FALSE(CanUseFolder(nullptr));
  EXPECT_TRUE(CanUseFolder(L"C:\\Program Files"));

  ASSERT_TRUE(CreateDirectoryW(L"C:\\Target", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Target\\Sub", nullptr));
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\Link", L"C:\\Target"));
  EXPECT_FALSE(CanUseFolder(L"C:\\Link\\Sub"));
  EXPECT_FALSE(CanUseFolder(L"C:\\Link\\New\\Deeper"));
  EXPECT_FALSE(is_folder(L"C:\\Target\\New"));
}

TEST_F(FolderCheck, AFolderThatCanBeMadeServesAndIsRemovedAgain) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Base", nullptr));
  EXPECT_TRUE(CanUseFolder(L"C:\\Base\\New1\\New2"));
  EXPECT_FALSE(is_folder(L"C:\\Base\\New1"));
  EXPECT_TRUE(is_folder(L"C:\\Base"));
  // A file where a level should be: the folder cannot be made.
  const HANDLE file = CreateFileW(L"C:\\Base\\File", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_FALSE(CanUseFolder(L"C:\\Base\\File\\Inner"));
}

class FolderCheckDenied : public FolderCheck {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["faults"]["create_denied"].append("C:\\Locked");
    return p;
  }
};

TEST_F(FolderCheckDenied, AFolderWhoseCreationIsDeniedServesAndNothingIsMade) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Locked", nullptr));
  EXPECT_TRUE(CanUseFolder(L"C:\\Locked\\New"));
  EXPECT_FALSE(is_folder(L"C:\\Locked\\New"));
  // Two levels down the last error is that of the missing parent, not the denial: no use.
  EXPECT_FALSE(CanUseFolder(L"C:\\Locked\\New\\Deeper"));
  EXPECT_TRUE(is_folder(L"C:\\Locked"));
}

class NumberFormat : public ::testing::TestWithParam<std::pair<LCID, const wchar_t*>> {};

TEST_P(NumberFormat, TwoDecimalsInTheUsersFormat) {
  plx::platform::machine_profile p;
  p.locale = GetParam().first;
  plx::testing::temp_machine machine(p);
  wchar_t buffer[32];
  EXPECT_EQ(FormatNumberLocale(1234.5, buffer, 32), 9);
  EXPECT_EQ(std::wstring(buffer), GetParam().second);
  // Too small for the formatted text: the plain text, cut.
  wchar_t small[5];
  EXPECT_EQ(FormatNumberLocale(1234.5, small, 5), 4);
  EXPECT_EQ(std::wstring(small), L"1234");
  EXPECT_EQ(FormatNumberLocale(1.0, buffer, -1), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberFormat,
                         ::testing::Values(std::make_pair(LCID(0x0409), L"1,234.50"),
                                           std::make_pair(LCID(0x0407), L"1.234,50")));

class ToolWriter : public plx::testing::machine_test {};

TEST_F(ToolWriter, AModuleWithoutTheToolWritesNothing) {
  // winhttp.dll is loaded in every process and carries no clean-up tool.
  EXPECT_FALSE(plx::downloader::WriteResourceToFile(GetModuleHandleW(L"winhttp.dll"), L"C:\\Temp\\tool.exe"));
  EXPECT_EQ(GetFileAttributesW(L"C:\\Temp\\tool.exe"), INVALID_FILE_ATTRIBUTES);
}

std::string content_of(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(4096, '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

TEST_F(ToolWriter, TheToolIsTheWholeFileEvenOverALongerOne) {
  // The test program carries the tool (tests/clean_tool.bin) as its FILE resource 54869.
  const std::string tool = "MZ dorad clean-up tool stand-in\n" + std::string("\x00\x01\x02\xff", 4);
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Old", nullptr));
  const HANDLE old = CreateFileW(L"C:\\Old\\tool.exe", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(old, INVALID_HANDLE_VALUE);
  const std::string longer(5000, 'o');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(old, longer.data(), static_cast<DWORD>(longer.size()), &written, nullptr));
  CloseHandle(old);
  for (const wchar_t* path : {L"C:\\Old\\tool.exe", L"C:\\New\\Deeper\\tool.exe"}) {
    EXPECT_TRUE(plx::downloader::WriteResourceToFile(GetModuleHandleW(nullptr), path)) << path;
    EXPECT_EQ(content_of(path), tool);
  }
}

}  // namespace
