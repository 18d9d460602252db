// NtOpenFile: NT names, the directory options, missing names, sharing and the handle it gives.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr ULONG k_share_read_write = FILE_SHARE_READ | FILE_SHARE_WRITE;

class NativeOpen : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    fs::create_directories(machine().host_c("Data/Sub"));
    std::ofstream(machine().host_c("Data/file.txt")) << "content";
  }

  // NtOpenFile of `name`; the handle goes to *out when given, else it is closed again.
  static NTSTATUS open(const std::wstring& name, ULONG options, ACCESS_MASK access = FILE_GENERIC_READ,
                       ULONG share = k_share_read_write, HANDLE* out = nullptr, IO_STATUS_BLOCK* io_out = nullptr,
                       ULONG object_attributes = OBJ_CASE_INSENSITIVE) {
    std::wstring text = name;
    UNICODE_STRING string{static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                          static_cast<USHORT>(text.size() * sizeof(wchar_t)), text.data()};
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &string, object_attributes, nullptr, nullptr};
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtOpenFile(&handle, access, &attributes, &io, share, options);
    EXPECT_EQ(io.Status, status);
    EXPECT_EQ(handle != nullptr, NT_SUCCESS(status));
    if (io_out) *io_out = io;
    if (out) {
      *out = handle;
    } else if (handle) {
      CloseHandle(handle);
    }
    return status;
  }
};

// What a successful open gave: -1 a device (no file information), else whether it is a directory.
int kind_of(HANDLE handle) {
  FILE_STANDARD_INFORMATION standard{};
  IO_STATUS_BLOCK io{};
  if (NtQueryInformationFile(handle, &io, &standard, sizeof standard, FileStandardInformation) != STATUS_SUCCESS) {
    return -1;
  }
  return standard.Directory ? 1 : 0;
}

TEST_F(NativeOpen, NamesAndDirectoryOptions) {
  constexpr int device = -1, file = 0, directory = 1;
  struct row {
    const wchar_t* name;
    ULONG options;
    NTSTATUS status;
    int kind;  // of what was opened, when it opened
  };
  const row rows[] = {
      {L"\\??\\C:\\Data", FILE_DIRECTORY_FILE, STATUS_SUCCESS, directory},
      {L"\\??\\c:\\data\\SUB\\", FILE_DIRECTORY_FILE, STATUS_SUCCESS, directory},
      {L"\\??\\C:\\Data", 0, STATUS_SUCCESS, directory},
      {L"\\??\\C:\\Data\\file.txt", 0, STATUS_SUCCESS, file},
      {L"\\??\\C:\\Data\\file.txt", FILE_NON_DIRECTORY_FILE, STATUS_SUCCESS, file},
      {L"\\??\\C:\\Data\\file.txt", FILE_DIRECTORY_FILE, STATUS_NOT_A_DIRECTORY, 0},
      {L"\\??\\C:\\Data", FILE_NON_DIRECTORY_FILE, STATUS_FILE_IS_A_DIRECTORY, 0},
      {L"\\??\\C:\\", FILE_DIRECTORY_FILE, STATUS_SUCCESS, directory},
      // Without its "\" a drive names the volume, which is no directory.
      {L"\\??\\C:", 0, STATUS_SUCCESS, device},
      {L"\\??\\C:", FILE_DIRECTORY_FILE, STATUS_NOT_A_DIRECTORY, 0},
      {L"\\Device\\HarddiskVolume3\\Data\\Sub", FILE_DIRECTORY_FILE, STATUS_SUCCESS, directory},
      {L"\\device\\harddiskvolume3\\data\\file.txt", FILE_NON_DIRECTORY_FILE, STATUS_SUCCESS, file},
      {L"\\Device\\HarddiskVolume33\\Data", 0, STATUS_OBJECT_PATH_NOT_FOUND, 0},
      {L"\\??\\C:\\Data\\missing.txt", 0, STATUS_OBJECT_NAME_NOT_FOUND, 0},
      {L"\\??\\C:\\Data\\missing", FILE_DIRECTORY_FILE, STATUS_OBJECT_NAME_NOT_FOUND, 0},
      {L"\\??\\C:\\Missing\\file.txt", 0, STATUS_OBJECT_PATH_NOT_FOUND, 0},
      {L"\\??\\C:\\Data\\file.txt\\inside", 0, STATUS_OBJECT_PATH_NOT_FOUND, 0},
      {L"\\??\\Q:\\Data", 0, STATUS_OBJECT_PATH_NOT_FOUND, 0},
      {L"\\??\\C:\\Data\\file.txt\\", 0, STATUS_OBJECT_NAME_INVALID, 0},
      {L"\\Nowhere\\Data", 0, STATUS_OBJECT_PATH_NOT_FOUND, 0},
      {L"C:\\Data", 0, STATUS_OBJECT_PATH_SYNTAX_BAD, 0},
      {L"", 0, STATUS_OBJECT_NAME_INVALID, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.name, r.name + std::wcslen(r.name)) << " options "
                                    << r.options);
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK io{};
    ASSERT_EQ(open(r.name, r.options, FILE_GENERIC_READ, k_share_read_write, &handle, &io), r.status);
    if (!handle) continue;
    EXPECT_EQ(io.Information, FILE_OPENED);
    EXPECT_EQ(kind_of(handle), r.kind);
    CloseHandle(handle);
  }
}

TEST_F(NativeOpen, ParametersWindowsRefuses) {
  struct row {
    const char* what;
    ACCESS_MASK access;
    ULONG share;
    ULONG options;
    NTSTATUS status;
  };
  const row rows[] = {
      {"both directory options", FILE_GENERIC_READ, k_share_read_write, FILE_DIRECTORY_FILE | FILE_NON_DIRECTORY_FILE,
       STATUS_INVALID_PARAMETER},
      {"an option outside the valid ones", FILE_GENERIC_READ, k_share_read_write, 0x01000000,
       STATUS_INVALID_PARAMETER},
      {"an unknown sharing bit", FILE_GENERIC_READ, 0x8, 0, STATUS_INVALID_PARAMETER},
      {"both synchronous options", FILE_GENERIC_READ, k_share_read_write,
       FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT, STATUS_INVALID_PARAMETER},
      {"synchronous without SYNCHRONIZE", FILE_READ_DATA, k_share_read_write, FILE_SYNCHRONOUS_IO_NONALERT,
       STATUS_INVALID_PARAMETER},
      {"delete on close without DELETE", FILE_GENERIC_READ, k_share_read_write, FILE_DELETE_ON_CLOSE,
       STATUS_INVALID_PARAMETER},
      {"open by file id", FILE_GENERIC_READ, k_share_read_write, FILE_OPEN_BY_FILE_ID, STATUS_NOT_SUPPORTED},
      {"synchronous with SYNCHRONIZE", FILE_READ_DATA | SYNCHRONIZE, k_share_read_write,
       FILE_SYNCHRONOUS_IO_NONALERT, STATUS_SUCCESS},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(open(L"\\??\\C:\\Data\\file.txt", r.options, r.access, r.share), r.status);
  }

  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES no_name{sizeof(OBJECT_ATTRIBUTES), nullptr, nullptr, 0, nullptr, nullptr};
  IO_STATUS_BLOCK io{};
  EXPECT_EQ(NtOpenFile(nullptr, FILE_GENERIC_READ, &no_name, &io, 0, 0), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(NtOpenFile(&handle, FILE_GENERIC_READ, &no_name, &io, 0, 0), STATUS_OBJECT_NAME_INVALID);
  wchar_t odd[] = L"\\??\\C:\\Data";
  UNICODE_STRING odd_length{3, sizeof odd, odd};
  OBJECT_ATTRIBUTES odd_name{sizeof(OBJECT_ATTRIBUTES), nullptr, &odd_length, 0, nullptr, nullptr};
  EXPECT_EQ(NtOpenFile(&handle, FILE_GENERIC_READ, &odd_name, &io, 0, 0), STATUS_OBJECT_NAME_INVALID);

  HANDLE root = nullptr;
  ASSERT_EQ(open(L"\\??\\C:\\Data", FILE_DIRECTORY_FILE, FILE_GENERIC_READ, k_share_read_write, &root), STATUS_SUCCESS);
  wchar_t relative[] = L"file.txt";
  UNICODE_STRING relative_name{static_cast<USHORT>(8 * sizeof(wchar_t)), sizeof relative, relative};
  OBJECT_ATTRIBUTES below_root{sizeof(OBJECT_ATTRIBUTES), root, &relative_name, 0, nullptr, nullptr};
  EXPECT_EQ(NtOpenFile(&handle, FILE_GENERIC_READ, &below_root, &io, 0, 0), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(handle, nullptr);
  CloseHandle(root);
}

TEST_F(NativeOpen, SharingHoldsAgainstCreateFileAndBack) {
  const HANDLE exclusive = CreateFileW(L"C:\\Data\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(L"\\??\\C:\\Data\\file.txt", 0), STATUS_SHARING_VIOLATION);
  CloseHandle(exclusive);

  HANDLE reader = nullptr;
  ASSERT_EQ(open(L"\\??\\C:\\Data\\file.txt", FILE_NON_DIRECTORY_FILE, FILE_GENERIC_READ, FILE_SHARE_READ, &reader),
            STATUS_SUCCESS);
  EXPECT_EQ(CreateFileW(L"C:\\Data\\file.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const HANDLE second = CreateFileW(L"C:\\Data\\file.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  CloseHandle(reader);
}

TEST_F(NativeOpen, TheHandleReadsSynchronouslyOnlyWhenAsked) {
  HANDLE sync = nullptr;
  ASSERT_EQ(open(L"\\??\\C:\\Data\\file.txt", FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE,
                 FILE_GENERIC_READ, k_share_read_write, &sync),
            STATUS_SUCCESS);
  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(sync, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "content");
  CloseHandle(sync);

  HANDLE async = nullptr;
  ASSERT_EQ(open(L"\\??\\C:\\Data\\file.txt", FILE_NON_DIRECTORY_FILE, FILE_GENERIC_READ, k_share_read_write, &async),
            STATUS_SUCCESS);
  EXPECT_FALSE(ReadFile(async, buffer, sizeof buffer, &got, nullptr)) << "an asynchronous handle needs OVERLAPPED";
  CloseHandle(async);
}

TEST_F(NativeOpen, DeleteOnCloseAndInheritance) {
  const ACCESS_MASK access = FILE_GENERIC_READ | DELETE;
  // A refused open deletes nothing.
  EXPECT_EQ(open(L"\\??\\C:\\Data\\Sub", FILE_DELETE_ON_CLOSE | FILE_NON_DIRECTORY_FILE, access),
            STATUS_FILE_IS_A_DIRECTORY);
  EXPECT_TRUE(fs::is_directory(machine().host_c("Data/Sub")));
  EXPECT_EQ(open(L"\\??\\C:\\Data\\file.txt", FILE_DELETE_ON_CLOSE | FILE_DIRECTORY_FILE, access),
            STATUS_NOT_A_DIRECTORY);
  EXPECT_TRUE(fs::exists(machine().host_c("Data/file.txt")));
  EXPECT_EQ(open(L"\\??\\C:\\Data\\file.txt", FILE_DELETE_ON_CLOSE | FILE_NON_DIRECTORY_FILE, access),
            STATUS_SUCCESS);
  EXPECT_FALSE(fs::exists(machine().host_c("Data/file.txt")));

  for (const ULONG attributes : {0u, OBJ_INHERIT}) {
    HANDLE handle = nullptr;
    ASSERT_EQ(open(L"\\??\\C:\\Data", FILE_DIRECTORY_FILE, FILE_GENERIC_READ, k_share_read_write, &handle, nullptr,
                   attributes | OBJ_CASE_INSENSITIVE),
              STATUS_SUCCESS);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(handle, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, attributes == OBJ_INHERIT ? HANDLE_FLAG_INHERIT : 0u);
    CloseHandle(handle);
  }
}

TEST_F(NativeOpen, NtdllExportsIt) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenFile")), reinterpret_cast<void*>(&NtOpenFile));
}

}  // namespace
