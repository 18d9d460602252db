// NTFS compression through DeviceIoControl: the compressed attribute set and cleared on files and folders,
// taken by what is created later in a compressed folder, and kept across a restart.
#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

class Compression : public plx::testing::machine_test {
 protected:
  // The handle as a compression tool opens it: folders too, with backup semantics.
  static HANDLE open(const wchar_t* path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  // The error of one set request, ERROR_SUCCESS when it succeeded.
  static DWORD set(HANDLE handle, USHORT format) {
    DWORD returned = 7;
    const BOOL ok = DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
    EXPECT_EQ(returned, 0u);
    return ok ? ERROR_SUCCESS : GetLastError();
  }
  static DWORD set(const wchar_t* path, USHORT format) {
    HANDLE h = open(path);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    const DWORD error = set(h, format);
    CloseHandle(h);
    return error;
  }
  static USHORT get(const wchar_t* path) {
    HANDLE h = open(path, GENERIC_READ);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    USHORT format = 0xFFFF;
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, FSCTL_GET_COMPRESSION, nullptr, 0, &format, sizeof format, &returned, nullptr));
    EXPECT_EQ(returned, sizeof format);
    CloseHandle(h);
    return format;
  }
  static bool compressed(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    return attributes & FILE_ATTRIBUTE_COMPRESSED;
  }
  static void create_file(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
  }
};

TEST_F(Compression, AFolderSetCompressedPassesItToWhatIsCreatedInItLater) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  create_file(L"C:\\Data\\before.txt");
  ASSERT_EQ(set(L"C:\\Data", COMPRESSION_FORMAT_DEFAULT), ERROR_SUCCESS);
  EXPECT_TRUE(compressed(L"C:\\Data"));
  EXPECT_EQ(get(L"C:\\Data"), COMPRESSION_FORMAT_LZNT1);
  EXPECT_FALSE(compressed(L"C:\\Data\\before.txt")) << "only what is created later takes the folder's state";

  create_file(L"C:\\Data\\after.txt");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data\\Sub", nullptr));
  create_file(L"C:\\Data\\Sub\\deep.txt");
  EXPECT_TRUE(compressed(L"C:\\Data\\after.txt"));
  EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\after.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED);
  EXPECT_TRUE(compressed(L"C:\\Data\\Sub"));
  EXPECT_TRUE(compressed(L"C:\\Data\\Sub\\deep.txt"));

  ASSERT_EQ(set(L"C:\\Data", COMPRESSION_FORMAT_NONE), ERROR_SUCCESS);
  EXPECT_FALSE(compressed(L"C:\\Data"));
  EXPECT_EQ(get(L"C:\\Data"), COMPRESSION_FORMAT_NONE);
  EXPECT_TRUE(compressed(L"C:\\Data\\after.txt")) << "clearing the folder leaves its files as they are";
  create_file(L"C:\\Data\\cleared.txt");
  EXPECT_FALSE(compressed(L"C:\\Data\\cleared.txt"));
}

TEST_F(Compression, OtherAttributeChangesKeepTheStateAndNoneClearsAFile) {
  create_file(L"C:\\a.txt");
  ASSERT_EQ(set(L"C:\\a.txt", COMPRESSION_FORMAT_LZNT1), ERROR_SUCCESS);
  ASSERT_TRUE(SetFileAttributesW(L"C:\\a.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED);
  ASSERT_TRUE(SetFileAttributesW(L"C:\\a.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"), FILE_ATTRIBUTE_COMPRESSED);
  ASSERT_EQ(set(L"C:\\a.txt", COMPRESSION_FORMAT_NONE), ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"), FILE_ATTRIBUTE_NORMAL);
  // Attributes given to SetFileAttributesW cannot make a file compressed.
  ASSERT_TRUE(SetFileAttributesW(L"C:\\a.txt", FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(L"C:\\a.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(Compression, RequestsTheControlsRefuse) {
  create_file(L"C:\\a.txt");
  HANDLE read_only = open(L"C:\\a.txt", GENERIC_READ);
  ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
  EXPECT_EQ(set(read_only, COMPRESSION_FORMAT_DEFAULT), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(read_only);
  EXPECT_FALSE(compressed(L"C:\\a.txt"));

  HANDLE h = open(L"C:\\a.txt");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(set(h, 3), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const unsigned char one_byte = 1;
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, FSCTL_SET_COMPRESSION, const_cast<unsigned char*>(&one_byte), 1, nullptr, 0,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  unsigned char small = 0;
  EXPECT_FALSE(DeviceIoControl(h, FSCTL_GET_COMPRESSION, nullptr, 0, &small, 1, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(h);
  EXPECT_FALSE(compressed(L"C:\\a.txt"));

  EXPECT_EQ(open(L"C:\\missing.txt"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Compression, ARestartKeepsTheStateAndAPendingMoveCarriesIt) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
  ASSERT_EQ(set(L"C:\\Data", COMPRESSION_FORMAT_DEFAULT), ERROR_SUCCESS);
  create_file(L"C:\\Data\\a.txt");
  create_file(L"C:\\plain.txt");
  ASSERT_TRUE(MoveFileExW(L"C:\\Data\\a.txt", L"C:\\moved.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  std::string output;
  ASSERT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
  plx::platform::attach_machine(machine().root());

  EXPECT_TRUE(compressed(L"C:\\Data"));
  EXPECT_TRUE(compressed(L"C:\\moved.txt"));
  EXPECT_FALSE(compressed(L"C:\\plain.txt"));
}

}  // namespace
