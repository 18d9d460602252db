#include <gtest/gtest.h>

#include "platform/windows.h"
#include "platform/shell/shell_directories.h"
#include "tests/support/machine_fixture.h"

namespace {

class ShellDirectories : public plx::testing::machine_test {};

TEST_F(ShellDirectories, AFolderIsMadeWithItsParentsOnceAndAFileInTheWayIsReported) {
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\One\\Two\\Three\\", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(machine().host_c("One/Two/Three")));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\one\\TWO\\three", nullptr), ERROR_ALREADY_EXISTS);

  HANDLE file = CreateFileW(L"C:\\One\\file", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\One\\file", nullptr), ERROR_FILE_EXISTS);
  EXPECT_NE(SHCreateDirectoryExW(nullptr, L"C:\\One\\file\\below", nullptr), ERROR_SUCCESS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative\\path", nullptr), ERROR_BAD_PATHNAME);
}

}  // namespace
