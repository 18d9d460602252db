// Deleting files that are still open: marked for deletion until the last handle closes before Windows 10 1809,
// the name removed at once from then on, and by-handle POSIX deletion wherever the Ex class exists.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"

namespace {

struct windows_build {
  const char* name;
  DWORD major, minor, build;
  bool posix_delete;  // DeleteFileW removes the name of an open file at once
};

const windows_build k_builds[] = {
    {"Windows7", 6, 1, 7601, false},
    {"Windows10_1803", 10, 0, 17134, false},
    {"Windows10_1809", 10, 0, 17763, true},
    {"Windows10_22H2", 10, 0, 19045, true},
};

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_file(const wchar_t* path, DWORD disposition, DWORD access = GENERIC_READ) {
  return CreateFileW(path, access, k_share_all, nullptr, disposition, 0, nullptr);
}

// The error of a failed open, or 0 when it opened (the handle is closed again).
DWORD open_error(const wchar_t* path, DWORD disposition) {
  HANDLE h = open_file(path, disposition, GENERIC_READ | GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

std::string read_all(HANDLE h) {
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  char buffer[64];
  DWORD got = 0;
  if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return "?";
  return std::string(buffer, got);
}

// C:\Folder\open.txt holding "data", opened for reading with every sharing.
HANDLE make_open_file() {
  EXPECT_TRUE(CreateDirectoryW(L"C:\\Folder", nullptr));
  HANDLE h = open_file(L"C:\\Folder\\open.txt", CREATE_NEW, GENERIC_READ | GENERIC_WRITE);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "data", 4, &written, nullptr));
  return h;
}

class FileDelete : public plx::testing::machine_test, public ::testing::WithParamInterface<windows_build> {
 protected:
  plx::platform::machine_profile profile() const override {
    return plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
  }
};

TEST_P(FileDelete, OpenFileFollowsTheBuildsDeleteSemantics) {
  HANDLE h = make_open_file();
  ASSERT_TRUE(DeleteFileW(L"C:\\Folder\\open.txt"));
  if (GetParam().posix_delete) {
    EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\Folder"));
    EXPECT_EQ(read_all(h), "data");
    CloseHandle(h);
    return;
  }
  // Marked for deletion: the name stays, but can be neither opened nor reused.
  for (const DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, CREATE_NEW, TRUNCATE_EXISTING}) {
    EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", disposition), ERROR_ACCESS_DENIED) << disposition;
  }
  EXPECT_FALSE(DeleteFileW(L"C:\\Folder\\open.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\Folder"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(read_all(h), "data");

  CloseHandle(h);
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\Folder"));
}

TEST_P(FileDelete, NameGoesWithTheLastHandleOfAnyProcess) {
  HANDLE mine = make_open_file();
  plx::testing::file_holder peer(machine().root(), "C:\\Folder\\open.txt", GENERIC_READ, k_share_all);
  ASSERT_EQ(peer.status(), "ready");
  ASSERT_TRUE(DeleteFileW(L"C:\\Folder\\open.txt"));
  CloseHandle(mine);
  const DWORD expected = GetParam().posix_delete ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), expected);

  peer.release();  // the peer's close is the last one
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  HANDLE again = open_file(L"C:\\Folder\\open.txt", CREATE_NEW);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_P(FileDelete, FileNobodyHoldsGoesAtOnce) {
  CloseHandle(make_open_file());
  ASSERT_TRUE(DeleteFileW(L"C:\\Folder\\open.txt"));
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\Folder"));
}

// The Ex disposition class exists from build 14393 on. With POSIX semantics the name goes when the handle that
// set them closes, whatever DeleteFileW does on that build and whoever else holds the file; without them the
// file waits for its last handle, as with FileDispositionInfo.
TEST_P(FileDelete, DispositionExWithPosixSemanticsRemovesTheNameWithItsHandle) {
  HANDLE other = make_open_file();
  HANDLE deleter = CreateFileW(L"C:\\Folder\\open.txt", DELETE, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(deleter, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (GetParam().major < 10) {
    EXPECT_FALSE(SetFileInformationByHandle(deleter, FileDispositionInfoEx, &posix, sizeof posix));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(deleter);
    EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), 0u);
    CloseHandle(other);
    return;
  }
  ASSERT_TRUE(SetFileInformationByHandle(deleter, FileDispositionInfoEx, &posix, sizeof posix));
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_ACCESS_DENIED);  // marked until it closes
  CloseHandle(deleter);
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  HANDLE reused = open_file(L"C:\\Folder\\open.txt", CREATE_NEW);
  EXPECT_NE(reused, INVALID_HANDLE_VALUE);
  CloseHandle(reused);
  EXPECT_EQ(read_all(other), "data");
  CloseHandle(other);
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), 0u);  // the new file is not touched

  // Without POSIX semantics the name waits for the last handle, on every build.
  other = open_file(L"C:\\Folder\\open.txt", OPEN_EXISTING);
  deleter = CreateFileW(L"C:\\Folder\\open.txt", DELETE, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  FILE_DISPOSITION_INFO_EX marked{FILE_DISPOSITION_FLAG_DELETE};
  ASSERT_TRUE(SetFileInformationByHandle(deleter, FileDispositionInfoEx, &marked, sizeof marked));
  CloseHandle(deleter);
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_ACCESS_DENIED);
  CloseHandle(other);
  EXPECT_EQ(open_error(L"C:\\Folder\\open.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Builds, FileDelete, ::testing::ValuesIn(k_builds),
                         [](const ::testing::TestParamInfo<windows_build>& info) { return info.param.name; });

}  // namespace
