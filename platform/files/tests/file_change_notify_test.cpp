#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

using records = std::vector<std::pair<DWORD, std::wstring>>;

records parse(const std::vector<std::uint8_t>& buffer, DWORD bytes) {
  records out;
  std::size_t at = 0;
  while (bytes > 0) {
    const auto* r = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer.data() + at);
    out.emplace_back(r->Action, std::wstring(r->FileName, r->FileNameLength / sizeof(wchar_t)));
    if (r->NextEntryOffset == 0) break;
    at += r->NextEntryOffset;
  }
  return out;
}

class DirectoryChanges : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\watched", nullptr));
    dir_ = CreateFileW(L"C:\\watched", FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(dir_, INVALID_HANDLE_VALUE);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ov_.hEvent = event_;
  }
  void TearDown() override {
    CancelIoEx(dir_, &ov_);
    CloseHandle(dir_);
    CloseHandle(event_);
    machine_test::TearDown();
  }

  bool read(DWORD size = 8192, DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE) {
    buffer_.assign(size, 0);
    return ReadDirectoryChangesW(dir_, buffer_.data(), size, FALSE, filter, nullptr, &ov_, nullptr);
  }
  // Waits for the read; fails the test on an error.
  records wait(DWORD* bytes_out = nullptr) {
    DWORD bytes = 0;
    EXPECT_TRUE(GetOverlappedResult(dir_, &ov_, &bytes, TRUE)) << GetLastError();
    if (bytes_out) *bytes_out = bytes;
    return parse(buffer_, bytes);
  }
  static void write_file(const wchar_t* path, const char* text) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
    CloseHandle(f);
  }

  HANDLE dir_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED ov_{};
  std::vector<std::uint8_t> buffer_;
};

TEST_F(DirectoryChanges, CreationIsReportedToThePendingReadAndSignalsItsEvent) {
  ASSERT_TRUE(read());
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(dir_, &ov_, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  write_file(L"C:\\watched\\Settings.ini", "x");
  const records got = wait();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], std::make_pair(FILE_ACTION_ADDED, std::wstring(L"Settings.ini")));
  // As on Windows, the read's status is written before its event is set: the result may be seen first.
  EXPECT_EQ(WaitForSingleObject(event_, 60000), WAIT_OBJECT_0);
}

TEST_F(DirectoryChanges, ChangesBetweenReadsAreKeptInOrderAndRenamesComeInPairs) {
  ASSERT_TRUE(read(8192, FILE_NOTIFY_CHANGE_FILE_NAME));
  write_file(L"C:\\watched\\a.txt", "1");
  wait();
  // No read pending now: the following changes wait for the next one.
  ASSERT_TRUE(MoveFileExW(L"C:\\watched\\a.txt", L"C:\\watched\\b.txt", 0));
  ASSERT_TRUE(DeleteFileW(L"C:\\watched\\b.txt"));
  ASSERT_TRUE(read(8192, FILE_NOTIFY_CHANGE_FILE_NAME));
  records got = wait();
  EXPECT_EQ(got.size(), 3u);  // recorded when they happened, all handed to the next read
  while (got.size() < 3) {
    ASSERT_TRUE(read(8192, FILE_NOTIFY_CHANGE_FILE_NAME));
    const records more = wait();
    got.insert(got.end(), more.begin(), more.end());
  }
  const records expected{{FILE_ACTION_RENAMED_OLD_NAME, L"a.txt"},
                         {FILE_ACTION_RENAMED_NEW_NAME, L"b.txt"},
                         {FILE_ACTION_REMOVED, L"b.txt"}};
  EXPECT_EQ(got, expected);
}

TEST_F(DirectoryChanges, MoreThanTheBufferHoldsIsAnOverflowOfZeroBytes) {
  ASSERT_TRUE(read(256));
  write_file(L"C:\\watched\\first.txt", "1");
  wait();
  for (int i = 0; i < 40; ++i) write_file((L"C:\\watched\\file_with_a_long_name_" + std::to_wstring(i)).c_str(), "x");
  ASSERT_TRUE(read(256));
  DWORD bytes = 1;
  const records got = wait(&bytes);
  EXPECT_EQ(bytes, 0u);
  EXPECT_TRUE(got.empty());
  // Recording goes on after the overflow.
  write_file(L"C:\\watched\\after.txt", "1");
  ASSERT_TRUE(read(256));
  const records after = wait();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], std::make_pair(FILE_ACTION_ADDED, std::wstring(L"after.txt")));
}

TEST_F(DirectoryChanges, FilterLeavesOutDirectoriesOrFiles) {
  ASSERT_TRUE(read(8192, FILE_NOTIFY_CHANGE_DIR_NAME));
  write_file(L"C:\\watched\\file.txt", "1");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\watched\\Sub", nullptr));
  const records got = wait();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(FILE_ACTION_ADDED, std::wstring(L"Sub")));
}

TEST_F(DirectoryChanges, CancelCompletesThePendingReadAsAborted) {
  ASSERT_TRUE(read());
  ASSERT_TRUE(CancelIoEx(dir_, &ov_));
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(dir_, &ov_, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(CancelIoEx(dir_, &ov_));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(DirectoryChanges, DeletedDirectoryFailsItsRead) {
  ASSERT_TRUE(read());
  ASSERT_TRUE(RemoveDirectoryW(L"C:\\watched"));
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(dir_, &ov_, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(DirectoryChanges, RefusesWhatItDoesNotSupport) {
  std::vector<std::uint8_t> buffer(512);
  EXPECT_FALSE(ReadDirectoryChangesW(dir_, buffer.data(), 512, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov_,
                                     nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ReadDirectoryChangesW(dir_, buffer.data(), 512, FALSE, 0, nullptr, &ov_, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(DirectoryChanges, NeedsTheListRightAndAnAlignedBuffer) {
  std::vector<std::uint8_t> buffer(516);
  HANDLE attributes_only = CreateFileW(L"C:\\watched", FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(attributes_only, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadDirectoryChangesW(attributes_only, buffer.data(), 512, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                     &ov_, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(attributes_only);
  for (const std::size_t offset : {1u, 2u, 3u}) {
    EXPECT_FALSE(ReadDirectoryChangesW(dir_, buffer.data() + offset, 512, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                       nullptr, &ov_, nullptr))
        << offset;
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS) << offset;
  }
  ASSERT_TRUE(ReadDirectoryChangesW(dir_, buffer.data() + 4, 512, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov_,
                                    nullptr))
      << GetLastError();
  ASSERT_TRUE(CancelIoEx(dir_, &ov_));
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(dir_, &ov_, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

}  // namespace
