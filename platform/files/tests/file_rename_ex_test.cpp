/*
 * Checks renames made through an open handle with FileRenameInfoEx, whose flags decide whether an
 * existing target is replaced and whether it may be open meanwhile. The tests write a source and
 * usually a target, sometimes hold the target open, call rename and then read both names back. The
 * static helpers open and close their own handles, so a handle still open during a rename is one
 * the test holds on purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "tests/support/machine_fixture.h"

namespace {

// Shares everything, so that a sharing conflict comes from the handle under test and not from a
// helper.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FileRenameEx : public plx::testing::machine_test {
 protected:
  // CREATE_ALWAYS truncates what is there, which lets the table loop reset both files for each
  // row.
  static void write(const wchar_t* path, const std::string& text) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, k_share_all, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    CloseHandle(h);
  }
  static std::string read(HANDLE h) {
    // Rewinds first, so a handle gives the whole content however far it was read before; at most
    // 64 bytes are returned.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buffer[64];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));
    return std::string(buffer, n);
  }
  static std::string read(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    // A marker rather than an empty string, so that a missing file is not mistaken for an empty
    // one.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text = read(h);
    CloseHandle(h);
    return text;
  }
  // Renames the file at `from` to `to` through a handle with `flags`; the last error on failure.
  static DWORD rename(const wchar_t* from, const std::wstring& to, DWORD flags) {
    HANDLE h = CreateFileW(from, DELETE | GENERIC_WRITE, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    // The name is stored behind the fixed part, so the block grows with it. The vector starts
    // zeroed, which leaves the root directory null.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = flags;
    info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    to.copy(info->FileName, to.size());
    const BOOL ok = SetFileInformationByHandle(h, FileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
    // The error is taken before CloseHandle, which could overwrite it.
    const DWORD rc = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    return rc;
  }
};

TEST_F(FileRenameEx, PosixReplaceLeavesOpenHandlesOnTheOldFile) {
  write(L"C:\\new.tmp", "new");
  write(L"C:\\data.ini", "old");
  HANDLE held = CreateFileW(L"C:\\data.ini", GENERIC_READ, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  ASSERT_EQ(rename(L"C:\\new.tmp", L"C:\\data.ini",
                   FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS),
            ERROR_SUCCESS);
  EXPECT_EQ(read(L"C:\\data.ini"), "new");
  EXPECT_EQ(read(L"C:\\new.tmp"), "<missing>");
  // The held handle still reads the replaced file, although its name now leads to the new one.
  EXPECT_EQ(read(held), "old");
  CloseHandle(held);
  EXPECT_EQ(read(L"C:\\data.ini"), "new");
}

TEST_F(FileRenameEx, OpenTargetsThatForbidTheReplacementStay) {
  struct row {
    const char* what;
    DWORD held_share;  // 0: the target is not held open
    DWORD flags;
    DWORD expected;
  };
  const DWORD posix = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  // Each row breaks one condition: the holder must share deletion, an open target needs POSIX
  // semantics, an existing target needs the replace flag, and unknown bits are refused even beside
  // valid ones.
  const row rows[] = {
      {"held without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, posix, ERROR_SHARING_VIOLATION},
      {"held, classic replace", k_share_all, FILE_RENAME_FLAG_REPLACE_IF_EXISTS, ERROR_ACCESS_DENIED},
      {"not replacing", 0, FILE_RENAME_FLAG_POSIX_SEMANTICS, ERROR_ALREADY_EXISTS},
      {"unknown flag", 0, posix | 0x100, ERROR_INVALID_PARAMETER},
  };
  for (const auto& r : rows) {
    write(L"C:\\new.tmp", "new");
    write(L"C:\\data.ini", "old");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (r.held_share) {
      held = CreateFileW(L"C:\\data.ini", GENERIC_READ, r.held_share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << r.what;
    }
    EXPECT_EQ(rename(L"C:\\new.tmp", L"C:\\data.ini", r.flags), r.expected) << r.what;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // A refused rename must leave both files as they were, not just report the error.
    EXPECT_EQ(read(L"C:\\data.ini"), "old") << r.what;
    EXPECT_EQ(read(L"C:\\new.tmp"), "new") << r.what;
  }
}

TEST_F(FileRenameEx, PosixRenameToAFreeNameMoves) {
  write(L"C:\\new.tmp", "new");
  // The replace flag is not needed when the target name is free.
  ASSERT_EQ(rename(L"C:\\new.tmp", L"C:\\moved.ini", FILE_RENAME_FLAG_POSIX_SEMANTICS), ERROR_SUCCESS);
  EXPECT_EQ(read(L"C:\\moved.ini"), "new");
  EXPECT_EQ(read(L"C:\\new.tmp"), "<missing>");
}

}  // namespace
