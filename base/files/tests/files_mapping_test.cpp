// Read-only mappings of whole files, and the redirection guard.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/files/operations/file_mapping.h"
#include "base/files/paths/fs_redirection.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace plx::files {
namespace {

class FileMapping : public testing::machine_test {
 protected:
  std::wstring write(const std::string& name, const std::string& content) {
    std::ofstream(machine().host_c("Windows/Temp/" + name), std::ios::binary) << content;
    return L"C:\\Windows\\Temp\\" + std::wstring(name.begin(), name.end());
  }
};

TEST_F(FileMapping, MapsTheWholeFileReadOnly) {
  file_mapping m;
  m.open(write("a.txt", "mapped content"));
  m.create_mapping();
  ASSERT_EQ(m.map(), 14u);
  EXPECT_TRUE(m.mapped());
  EXPECT_EQ(std::memcmp(m.data(), "mapped content", 14), 0);
  m.close();
  EXPECT_FALSE(m.mapped());
  EXPECT_EQ(m.data(), nullptr);
}

TEST_F(FileMapping, RangesAreCheckedAgainstTheView) {
  file_mapping m;
  EXPECT_THROW(m.checked_size(), exceptions::error);
  try {
    m.pointer(0, 0);
    ADD_FAILURE() << "an unmapped view gave a pointer";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to retrieve pointer of the unmapped view!");
  }
  m.open(write("r.txt", "0123456789"));
  m.create_mapping();
  m.map();
  EXPECT_EQ(m.checked_size(), 10u);
  EXPECT_EQ(std::memcmp(m.pointer(4, 6), "456789", 6), 0);
  EXPECT_NE(m.pointer(10, 0), nullptr) << "an empty range at the end lies inside";
  const std::pair<std::uint64_t, std::uint64_t> outside[] = {{4, 7}, {11, 0}, {1, ~0ull}, {~0ull, 2}};
  for (const auto& [offset, length] : outside) {
    try {
      m.pointer(offset, length);
      ADD_FAILURE() << offset << "+" << length;
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), 5);
      EXPECT_STREQ(e.what(), "Unable to read outside of the mapped view!");
    }
  }
}

TEST_F(FileMapping, AnEmptyFileMapsWithLengthZero) {
  file_mapping m;
  m.open(write("empty.txt", ""));
  m.create_mapping();
  EXPECT_EQ(m.map(), 0u);
  EXPECT_TRUE(m.mapped());
}

TEST_F(FileMapping, TheOpenFileStillAdmitsReadersAndDeleters) {
  const std::wstring path = write("shared.txt", "x");
  file_mapping m;
  m.open(path);
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(FileMapping, FailuresAreReported) {
  file_mapping m;
  try {
    m.open(L"C:\\Windows\\Temp\\missing.bin");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(e.what(), "Unable to open file 'C:\\Windows\\Temp\\missing.bin'!");
  }
  m.open(write("b.txt", "abc"));
  try {
    m.map();  // before create_mapping
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to map a view of uninitialized mapping!");
  }
}

TEST_F(FileMapping, AttachedHandlesAreMappedAndClosed) {
  HANDLE h = CreateFileW(write("c.txt", "attached").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    file_mapping m;
    m.attach(h);
    m.create_mapping();
    EXPECT_EQ(m.map(), 8u);
  }
  EXPECT_FALSE(CloseHandle(h));  // the mapping owned and closed it
}

class Redirection : public testing::machine_test {};

TEST_F(Redirection, OutsideWow64TheGuardDoesNothing) {
  fs_redirection_auto guard;
  EXPECT_FALSE(guard.running_under_wow64());
  EXPECT_FALSE(guard.redirection_disabled());
}

class Wow64Redirection : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(Wow64Redirection, TheGuardShowsTheRealSystem32ForItsScope) {
  std::ofstream(machine().host_c("Windows/System32/native-only.txt")) << "64";
  const wchar_t* path = L"C:\\Windows\\System32\\native-only.txt";
  EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);  // redirected to SysWOW64
  {
    fs_redirection_auto guard;
    EXPECT_TRUE(guard.running_under_wow64());
    EXPECT_TRUE(guard.redirection_disabled());
    EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace plx::files
