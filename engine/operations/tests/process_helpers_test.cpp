// Compression of files and folders through the machine's NTFS compression control.
#include "engine/operations/process_helpers.h"

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class FileCompression : public plx::testing::machine_test {};

TEST_F(FileCompression, CompressesFilesAndFoldersAndLeavesTheLastErrorAtZero) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup", nullptr));
  HANDLE h = CreateFileW(L"C:\\Setup\\a.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  SetLastError(ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileCompression(L"C:\\Setup\\a.dat"));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(GetFileAttributesW(L"C:\\Setup\\a.dat") & FILE_ATTRIBUTE_COMPRESSED);
  EXPECT_FALSE(GetFileAttributesW(L"C:\\Setup") & FILE_ATTRIBUTE_COMPRESSED);

  SetLastError(ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileCompression(L"C:\\Setup")) << "a folder opens with backup semantics";
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(GetFileAttributesW(L"C:\\Setup") & FILE_ATTRIBUTE_COMPRESSED);
}

TEST_F(FileCompression, AMissingPathFailsWithItsCode) {
  EXPECT_FALSE(SetFileCompression(L"C:\\Setup\\missing.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(SetFileCompression(L"C:\\missing.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileCompression, AFileOpenWithoutSharingFailsWithTheSharingViolation) {
  HANDLE h = CreateFileW(L"C:\\held.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SetFileCompression(L"C:\\held.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_FALSE(GetFileAttributesW(L"C:\\held.dat") & FILE_ATTRIBUTE_COMPRESSED);
}

}  // namespace
}  // namespace plx::mervik
