/*
 * Checks path, temp-file, volume and known-folder calls of a simulated Windows machine against
 * expected strings, lengths and error codes. The three fixtures differ in the machine_profile they
 * give the machine: the default one, an x86 process, and an x86 process on an x86 system. Files
 * are reached by two routes, Win32 calls with Windows paths and machine().host_c with host paths,
 * so a test can plant or inspect a file without the path translation it is testing. Expected
 * lengths follow the Win32 convention: success returns the characters without the terminator, a
 * short buffer returns the size needed with it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_redirection.h"
#include "platform/files/files.h"
#include "platform/machine/environment/known_folders.h"
#include "tests/support/machine_fixture.h"

namespace {

class FilePaths : public plx::testing::machine_test {};

TEST_F(FilePaths, FullPathAndCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Windows"));
  wchar_t buf[MAX_PATH];
  // "C:\Windows" is 10 characters; the call below with room for 5 returns 11, which adds the
  // terminator.
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 10u);
  EXPECT_STREQ(buf, L"C:\\Windows");
  EXPECT_EQ(GetCurrentDirectoryW(5, buf), 11u);
  EXPECT_FALSE(SetCurrentDirectoryW(L"C:\\nope"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  LPWSTR part = nullptr;
  // Resolved against the current directory set above: ".." climbs from C:\Windows to C:\, giving 3
  // + 2 + 8 = 13 characters. The failed change to C:\nope must have left that directory in place.
  EXPECT_EQ(GetFullPathNameW(L"..\\x\\file.txt", MAX_PATH, buf, &part), 13u);
  EXPECT_STREQ(buf, L"C:\\x\\file.txt");
  EXPECT_STREQ(part, L"file.txt");
  // A trailing backslash leaves no last component, so the file part that the previous call set
  // must come back null.
  EXPECT_EQ(GetFullPathNameW(L"C:\\dir\\", MAX_PATH, buf, &part), 7u);
  EXPECT_EQ(part, nullptr);
  // The path has 10 characters and the stated room is 4, so the result is 10 + 1.
  EXPECT_EQ(GetFullPathNameW(L"C:\\a\\b.txt", 4, buf, &part), 11u);
  // Asking for the size without a buffer reports it and points the file part nowhere.
  part = buf;
  EXPECT_EQ(GetFullPathNameW(L"C:\\a\\b.txt", MAX_PATH, nullptr, &part), 11u);
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, buf, &part), 0u);

  EXPECT_EQ(GetLongPathNameW(L"C:\\Windows", buf, MAX_PATH), 10u);
  // The short form equals the long one here: the name comes back unchanged, at 16 characters, with
  // no 8.3 alias.
  EXPECT_EQ(GetShortPathNameW(L"C:\\Program Files", buf, MAX_PATH), 16u);
  EXPECT_STREQ(buf, L"C:\\Program Files");
  EXPECT_EQ(GetLongPathNameW(L"C:\\none", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilePaths, TempFilesAndSystemFolders) {
  wchar_t temp[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, temp), 33u);
  EXPECT_STREQ(temp, L"C:\\Users\\User\\AppData\\Local\\Temp\\");
  wchar_t name[MAX_PATH];
  // The number 0 asks the call to pick a number and create that file. The first file still exists
  // at the second call, so the two numbers have to differ.
  const UINT a = GetTempFileNameW(temp, L"dor", 0, name);
  ASSERT_NE(a, 0u);
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // created, empty
  const UINT b = GetTempFileNameW(temp, L"dor", 0, name);
  EXPECT_NE(a, b);
  // The prefix is cut to three characters and the number is written in hexadecimal: "abcdef" and
  // 0x1234 give abc1234.tmp.
  EXPECT_EQ(GetTempFileNameW(temp, L"abcdef", 0x1234, name), 0x1234u);
  EXPECT_EQ(std::wstring(name), std::wstring(temp) + L"abc1234.tmp");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // a given number creates nothing
  EXPECT_EQ(GetTempFileNameW(L"C:\\nope", L"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  wchar_t buf[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  // C:\Windows\System32 has 19 characters, so a buffer of 3 gets 20 back; the equally long
  // SysWOW64 path fits the next buffer and returns 19.
  EXPECT_EQ(GetSystemDirectoryW(buf, 3), 20u);
  EXPECT_EQ(GetSystemWow64DirectoryW(buf, MAX_PATH), 19u);
  EXPECT_STREQ(buf, L"C:\\Windows\\SysWOW64");

  EXPECT_EQ(GetDriveTypeW(L"C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(L"Q:\\"), DRIVE_NO_ROOT_DIR);
  // Bit 0 stands for A:, so a machine with just C: reports bit 2.
  EXPECT_EQ(GetLogicalDrives(), 1u << 2);
  ULARGE_INTEGER free_bytes, total;
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\Windows", &free_bytes, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(free_bytes.QuadPart, total.QuadPart);
  EXPECT_TRUE(GetVolumePathNameW(L"C:\\Windows\\System32", buf, MAX_PATH));
  EXPECT_STREQ(buf, L"C:\\");
  DWORD serial1 = 0, serial2 = 0, max_component = 0;
  wchar_t fs[16];
  ASSERT_TRUE(GetVolumeInformationW(L"C:\\", nullptr, 0, &serial1, &max_component, nullptr, fs, 16));
  // Every output but the serial number is left out here, which shows that they are optional and
  // that the serial stays the same between calls.
  ASSERT_TRUE(GetVolumeInformationW(L"C:\\", nullptr, 0, &serial2, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(fs, L"NTFS");
  EXPECT_EQ(serial1, serial2);
  EXPECT_EQ(max_component, 255u);
  // The root must end in a backslash: "C:\" is accepted above, "C:" is an invalid name.
  EXPECT_FALSE(GetVolumeInformationW(L"C:", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(FilePaths, KnownFolders) {
  struct row {
    const KNOWNFOLDERID* id;
    const wchar_t* path;
  };
  const row rows[] = {
      {&FOLDERID_ProgramFiles, L"C:\\Program Files"},
      {&FOLDERID_ProgramFilesX86, L"C:\\Program Files (x86)"},
      {&FOLDERID_ProgramData, L"C:\\ProgramData"},
      {&FOLDERID_System, L"C:\\Windows\\System32"},
      {&FOLDERID_SystemX86, L"C:\\Windows\\SysWOW64"},
      {&FOLDERID_LocalAppData, L"C:\\Users\\User\\AppData\\Local"},
      {&FOLDERID_RoamingAppData, L"C:\\Users\\User\\AppData\\Roaming"},
      {&FOLDERID_Desktop, L"C:\\Users\\User\\Desktop"},
      {&FOLDERID_PublicDesktop, L"C:\\Users\\Public\\Desktop"},
      {&FOLDERID_Public, L"C:\\Users\\Public"},
  };
  for (const auto& r : rows) {
    PWSTR p = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(*r.id, 0, nullptr, &p), S_OK);
    EXPECT_STREQ(p, r.path);
    // The returned string belongs to the caller and has to be released with CoTaskMemFree.
    CoTaskMemFree(p);
  }
  PWSTR p = nullptr;
  // The order matters: without a flag the lookup fails because the folder does not exist yet, and
  // KF_FLAG_CREATE then makes it. Swapped, the first expectation would find the folder.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &p), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &p), S_OK);
  EXPECT_NE(GetFileAttributesW(p), INVALID_FILE_ATTRIBUTES);
  CoTaskMemFree(p);
  const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_TRUE(FAILED(SHGetKnownFolderPath(unknown, 0, nullptr, &p)));

  wchar_t buf[MAX_PATH];
  // The older CSIDL numbers must lead to the same folders as the identifiers in the table above.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
  EXPECT_STREQ(buf, L"C:\\ProgramData");
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
  EXPECT_STREQ(buf, L"C:\\Program Files (x86)");
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7777, nullptr, SHGFP_TYPE_CURRENT, buf), E_INVALIDARG);
}

// Makes the process x86 and leaves the system architecture at the profile's default, the
// combination in which System32 is redirected to SysWOW64.
class FilePathsWow64 : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(FilePathsWow64, SystemFolderRedirectionPerThread) {
  // Each DLL exists on one side only, so whether a lookup succeeds tells which directory it really
  // reached.
  std::ofstream(machine().host_c("Windows/SysWOW64/only32.dll")) << "32";
  std::ofstream(machine().host_c("Windows/System32/only64.dll")) << "64";
  std::filesystem::create_directories(machine().host_c("Windows/System32/drivers/etc"));
  std::ofstream(machine().host_c("Windows/System32/drivers/etc/hosts")) << "h";

  EXPECT_NE(GetFileAttributesW(L"C:\\Windows\\System32\\only32.dll"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"C:\\Windows\\System32\\only64.dll"), INVALID_FILE_ATTRIBUTES);
  // Sysnative is the name by which a redirected process reaches the real System32.
  EXPECT_NE(GetFileAttributesW(L"C:\\Windows\\Sysnative\\only64.dll"), INVALID_FILE_ATTRIBUTES);
  // drivers\etc is exempt from redirection. The file was planted in System32 alone, and the mixed
  // case shows that the exemption ignores case too.
  EXPECT_NE(GetFileAttributesW(L"c:\\windows\\system32\\Drivers\\etc\\hosts"), INVALID_FILE_ATTRIBUTES);

  PVOID old = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
  EXPECT_NE(GetFileAttributesW(L"C:\\Windows\\System32\\only64.dll"), INVALID_FILE_ATTRIBUTES);
  bool other_thread_redirected = false;
  // Runs while redirection is off for the calling thread, and still finds the 32-bit file through
  // System32, so the switch belongs to the thread. The join has to come before the result is read
  // and before the revert below.
  std::thread([&] {
    other_thread_redirected = GetFileAttributesW(L"C:\\Windows\\System32\\only32.dll") != INVALID_FILE_ATTRIBUTES;
  }).join();
  EXPECT_TRUE(other_thread_redirected);
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
  EXPECT_EQ(GetFileAttributesW(L"C:\\Windows\\System32\\only64.dll"), INVALID_FILE_ATTRIBUTES);

  PWSTR p = nullptr;
  // For an x86 process the plain Program Files identifier means the x86 folder.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &p), S_OK);
  EXPECT_STREQ(p, L"C:\\Program Files (x86)");
  CoTaskMemFree(p);
}

// A handle knows where its file really is: renaming it by handle must not redirect that place again.
TEST_F(FilePathsWow64, RenameByHandleOfANativeSystemFile) {
  // Both directories hold the same name with different contents, so a rename that was redirected
  // to the wrong one would show.
  std::ofstream(machine().host_c("Windows/System32/same.txt")) << "64";
  std::ofstream(machine().host_c("Windows/SysWOW64/same.txt")) << "32";
  // Renaming through a handle requires DELETE access on it.
  HANDLE h = CreateFileW(L"C:\\Windows\\Sysnative\\same.txt", GENERIC_READ | DELETE, 7, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::wstring target = L"C:\\Windows\\Sysnative\\renamed.txt";
  // The name follows the structure in the same block, hence the extra room for 64 characters; the
  // target needs 32. alignas makes the cast below valid, and the zero fill leaves the replace flag
  // off and the root directory null.
  alignas(FILE_RENAME_INFO) unsigned char buf[sizeof(FILE_RENAME_INFO) + 64 * sizeof(wchar_t)] = {};
  auto* r = reinterpret_cast<FILE_RENAME_INFO*>(buf);
  // The length is in bytes, not characters.
  r->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), r->FileName);
  EXPECT_TRUE(SetFileInformationByHandle(h, FileRenameInfo, r, sizeof(buf)));
  CloseHandle(h);
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Windows/System32/same.txt")));
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("Windows/SysWOW64/same.txt")));
  // The content "64" proves that the System32 file moved and stayed on its own side.
  std::ifstream in(machine().host_c("Windows/System32/renamed.txt"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "64");
}

// With both architectures x86 there is no second system directory, so the WOW64 calls must fail
// rather than act as no-ops.
class FilePaths32BitOs : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.architecture = L"x86";
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(FilePaths32BitOs, NoWow64Folder) {
  wchar_t buf[MAX_PATH];
  EXPECT_EQ(GetSystemWow64DirectoryW(buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
  PVOID old;
  EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
  PWSTR p = nullptr;
  // The x86 identifier still resolves on such a system, to the one Program Files folder.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &p), S_OK);
  EXPECT_STREQ(p, L"C:\\Program Files");
  CoTaskMemFree(p);
}

}  // namespace
