// Whole-file reads by path and by handle: empty, ordinary and too large files, the file position, errors.
#include "base/helpers/file_content.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace plx::files {
namespace {

class file_content : public plx::testing::machine_test {
 protected:
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(machine().host_c(name), std::ios::binary) << bytes;
  }
};

TEST_F(file_content, reads_whole_files_by_path) {
  write("empty.bin", "");
  write("data.bin", std::string("ab\0\xFF" "cd", 6));
  EXPECT_TRUE(get_file_content(L"C:\\empty.bin").empty());
  EXPECT_EQ((std::vector<std::uint8_t>{'a', 'b', 0, 0xFF, 'c', 'd'}), get_file_content(L"C:\\DATA.bin"));
}

TEST_F(file_content, reads_from_the_start_whatever_the_file_position) {
  write("data.bin", "0123456789");
  HANDLE file = CreateFileW(L"C:\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  LARGE_INTEGER to{};
  to.QuadPart = 7;
  ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
  const std::vector<std::uint8_t> bytes = get_file_content(file);
  CloseHandle(file);
  EXPECT_EQ(std::string("0123456789"), std::string(bytes.begin(), bytes.end()));
}

TEST_F(file_content, refuses_files_of_two_gibibytes_and_names_missing_ones) {
  HANDLE file = CreateFileW(L"C:\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  LARGE_INTEGER size{};
  size.QuadPart = LONGLONG{1} << 31;  // sparse on the host
  ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  try {
    get_file_content(file);
    FAIL() << "a 2 GiB file was read";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, e.code());
    EXPECT_STREQ("get_file_content", e.what());
  }
  CloseHandle(file);
  try {
    get_file_content(L"C:\\missing\u00E9.bin");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, e.code());
    EXPECT_STREQ("get_file_content 'C:\\missing\xC3\xA9.bin'", e.what());
  }
  try {
    get_file_content(INVALID_HANDLE_VALUE);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(ERROR_INVALID_HANDLE, e.code());
    EXPECT_STREQ("get_file_content: GetFileSizeEx", e.what());
  }
}

}  // namespace
}  // namespace plx::files
