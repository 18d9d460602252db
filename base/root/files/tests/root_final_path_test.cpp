#include <gtest/gtest.h>

#include <string>

#include "base/files/tests/files_fixture.h"
#include "base/root/files/final_path.h"
#include "base/root/files/tests/root_files_fixture.h"
#include "platform/base/errors.h"
#include "platform/volumes/volumes.h"
#include "tests/support/file_holder.h"

namespace plx::root {
namespace {

class FinalPath : public testing::root_files_test {};

std::wstring final_path(const wchar_t* path, std::size_t capacity = 600) {
  std::wstring buffer(capacity, L'#');
  if (!GetFinalPathName(path, buffer.data(), capacity)) return L"error " + std::to_wstring(GetLastError());
  return std::wstring(buffer.c_str());
}

TEST_F(FinalPath, OpenFilesGiveTheirNativeNameOthersTheTranslatedDrive) {
  make_file("Data/File.txt", "x");
  struct final_case {
    const wchar_t* path;
    const wchar_t* expected;
  } const cases[] = {
      // Existing files come back as the file system names them.
      {L"C:\\data\\file.TXT", L"\\Device\\HarddiskVolume3\\Data\\File.txt"},
      {L"c:\\DATA\\", L"\\Device\\HarddiskVolume3\\Data\\"},
      {L"\\\\?\\C:\\Data\\File.txt", L"\\Device\\HarddiskVolume3\\Data\\File.txt"},
      // Paths that cannot be opened are translated as text.
      {L"C:\\nope\\x.txt", L"\\Device\\HarddiskVolume3\\nope\\x.txt"},
      {L"\\\\?\\C:\\nope", L"\\Device\\HarddiskVolume3\\nope"},
      {L"relative.txt", L"error 13"},
      {L"\\\\srv\\share\\x", L"error 13"},
      {L"Q:\\x", L"error 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(final_path(c.path), c.expected) << c.path;
  EXPECT_EQ(final_path(L"C:\\data\\file.txt", 10), L"error 122");
  EXPECT_EQ(final_path(L"C:\\nope\\x.txt", 10), L"error 122");
  EXPECT_FALSE(GetFinalPathName(nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), 160u);
}

// Translated paths are walked for mounted volumes from the deepest folder up; a junction carries the
// mount-point tag but names no volume, so the path stays on the drive it names.
TEST_F(FinalPath, TranslatedPathsPassOverJunctions) {
  make_file("Data/File.txt", "x");
  ASSERT_TRUE(plx::testing::make_junction(L"C:\\j", L"C:\\Data"));
  const DWORD attributes = GetFileAttributesW(L"C:\\j");
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  wchar_t volume[64] = {};
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(L"C:\\j\\", volume, 64));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_A_REPARSE_POINT));
  const struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\j\\nope\\x.txt", L"\\Device\\HarddiskVolume3\\j\\nope\\x.txt"},
      {L"\\\\?\\C:\\j\\nope\\", L"\\Device\\HarddiskVolume3\\j\\nope\\"},
      {L"C:\\j\\nope\\\\x", L"\\Device\\HarddiskVolume3\\j\\nope\\\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(final_path(c.path), c.expected) << c.path;
}

TEST_F(FinalPath, AFileHeldWithoutSharingStillHasItsName) {
  make_file("held.bin", "x");
  plx::testing::file_holder peer(machine().root(), "C:\\held.bin", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_EQ(peer.status(), "ready");
  std::unique_ptr<wchar_t[]> name;
  ASSERT_EQ(GetFinalPathNameAlloc(L"C:\\held.bin", name), 0u);
  EXPECT_EQ(std::wstring(name.get()), L"\\Device\\HarddiskVolume3\\held.bin");
}

TEST_F(FinalPath, LongPathsFitTheAllocatedBuffer) {
  std::string relative;
  for (int i = 0; i < 6; ++i) relative += std::string(60, static_cast<char>('k' + i)) + "/";
  const std::wstring path = make_file(relative + "leaf", "x");
  std::unique_ptr<wchar_t[]> name;
  ASSERT_EQ(GetFinalPathNameAlloc(path.c_str(), name), 0u);
  EXPECT_EQ(std::wstring(name.get()), L"\\Device\\HarddiskVolume3" + path.substr(2));
}

TEST(TranslateDosPath, PrefixesAndErrors) {
  plx::testing::temp_machine machine;
  struct translate_case {
    const wchar_t* path;
    const wchar_t* expected;
  } const cases[] = {
      {L"C:\\x\\y", L"\\Device\\HarddiskVolume3\\x\\y"},
      {L"\\??\\C:\\x", L"\\Device\\HarddiskVolume3\\x"},
      {L"\\\\?\\c:\\", L"\\Device\\HarddiskVolume3\\"},
      {L"\\\\?\\C:", L"error 13"},
      {L"C:x", L"error 13"},
      {L"\\\\?\\NoSuchDevice\\x", L"error 2"},
  };
  for (const auto& c : cases) {
    wchar_t buffer[128];
    const std::wstring got = TranslateDosPath(c.path, buffer, 128) ? std::wstring(buffer)
                                                                    : L"error " + std::to_wstring(GetLastError());
    EXPECT_EQ(got, c.expected) << c.path;
  }
  wchar_t small[8];
  EXPECT_FALSE(TranslateDosPath(L"C:\\x", small, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
}  // namespace plx::root
