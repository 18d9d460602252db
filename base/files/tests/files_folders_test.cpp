// The temporary folder, unique names, module paths, known folders and program-files folders.
#include <gtest/gtest.h>

#include <regex>

#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/files/tests/files_fixture.h"
#include "framework/exceptions/exceptions.h"
#include "platform/machine/environment/environment.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"

namespace plx::files {
namespace {

using testing::files_test;

// Tests how the folder functions find a path and what they fall back on when a source is missing.
// Each case removes sources one at a time, such as environment variables, folders on disk or whole
// folders of the profile, and checks which one answers next. Changes are made to the machine that
// the fixture sets up, and derived fixtures vary only its profile: an unelevated process or a
// 32-bit one.
class Folders : public files_test {
 protected:
  // Makes the Windows folder's Temp unusable: a file stands where the folder should be.
  void block_windows_temp() {
    // The folder has to go first, since a file cannot be created under a name that a directory
    // holds.
    std::filesystem::remove_all(machine().host_c("Windows/Temp"));
    std::ofstream(machine().host_c("Windows/Temp")) << "not a folder";
  }
};

TEST_F(Folders, TempFolderFallsBackStepByStep) {
  const std::wstring user_temp = L"C:\\Users\\User\\AppData\\Local\\Temp";
  EXPECT_EQ(get_temp_folder(), user_temp);
  put("blocker");
  // This value lies below a file, so the folder cannot be created and TMP drops out. The folder in
  // TEMP is also missing but can be created, so it is the one returned.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", L"C:\\Work\\blocker\\tmp"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", L"C:\\Work\\temp here"));
  EXPECT_EQ(get_temp_folder(), L"C:\\Work\\temp here");
  EXPECT_TRUE(directory_exists(L"C:\\Work\\temp here"));
  // An unset variable is no folder: nothing named "%TEMP%" is made.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", nullptr));
  EXPECT_EQ(get_temp_folder(), L"C:\\Windows\\Temp");
  EXPECT_FALSE(directory_exists(L"%TEMP%"));
}

TEST_F(Folders, AnElevatedProcessNeverTakesTheSharedDriveTemp) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", nullptr));
  ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", nullptr));
  // With both variables unset and the Windows folder's Temp blocked, only the drive's C:\Temp
  // would be left. The elevated process has to throw instead of creating it.
  block_windows_temp();
  EXPECT_THROW(get_temp_folder(), exceptions::error);
  EXPECT_FALSE(directory_exists(L"C:\\Temp"));
}

class UnelevatedFolders : public Folders {
 protected:
  // Starts from the base profile to keep the drives and the time scale, and changes the elevation
  // alone.
  platform::machine_profile profile() const override {
    auto p = files_test::profile();
    p.elevated = false;
    return p;
  }
};

TEST_F(UnelevatedFolders, AnOrdinaryProcessEndsAtTheDriveTemp) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", nullptr));
  ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", nullptr));
  block_windows_temp();
  // The sources are blocked exactly as in the elevated case, so the elevation alone accounts for
  // the different result.
  EXPECT_EQ(get_temp_folder(), L"C:\\Temp");
}

TEST_F(Folders, UniqueNamesAreCreatedExclusively) {
  const std::wstring a = get_unique_file_name(L"C:\\Work", L"plx", L"tmp");
  const std::wstring b = get_unique_file_name(L"C:\\Work", L"plx", L"tmp");
  EXPECT_NE(a, b);
  // The name is the prefix, 16 lowercase hexadecimal digits, a dot and the extension, which is
  // passed without its dot.
  EXPECT_TRUE(std::regex_match(platform::to_utf8(a), std::regex(R"(C:\\Work\\plx[0-9a-f]{16}\.tmp)"))) << platform::to_utf8(a);
  EXPECT_TRUE(file_exists(a));  // already taken by us: nobody can plant a file or link under the name
  try {
    // The folder is not created on demand, unlike the temporary folder: a missing one is an error.
    get_unique_file_name(L"C:\\Work\\missing", L"plx", L"tmp");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_PATH_NOT_FOUND));
  }
}

TEST_F(Folders, ModulePaths) {
  wchar_t own[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  EXPECT_EQ(get_module_path(), own);  // outside the machine's drives: by the module's file name
  const auto host = machine().host_c("Program Files/Test/plain.dll");
  // Copies through the host path and loads below through the Windows path; both name the same file
  // on the machine's C: drive.
  std::filesystem::copy_file(PLX_TEST_PLAIN_MODULE, host);
  HMODULE module = LoadLibraryW(L"C:\\Program Files\\Test\\plain.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(get_module_path(module), L"C:\\Program Files\\Test\\plain.dll");  // from its device path
  // The module must stay loaded until its path has been read, because the handle is no longer
  // valid afterwards.
  FreeLibrary(module);
}

TEST_F(Folders, KnownFoldersAndTheirFallbacks) {
  EXPECT_EQ(get_known_folder_path(FOLDERID_Windows), L"C:\\Windows");
  EXPECT_EQ(get_known_folder_path(FOLDERID_System), L"C:\\Windows\\System32");
  EXPECT_EQ(get_known_folder_path(FOLDERID_ProgramData), L"C:\\ProgramData");
  // Without the folder the shell does not answer; the older registry places do.
  std::filesystem::remove_all(machine().host_c("ProgramData"));
  std::filesystem::remove_all(machine().host_c("Users/User/AppData/Roaming"));
  const wchar_t* shell = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, shell, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  const std::wstring data = L"D:\\Common";
  // The size in bytes includes the terminator: D:\Common has 9 characters, so 10 are stored.
  ASSERT_EQ(RegSetValueExW(key, L"Common AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The test never creates D:\Common, so the registry value is returned as it stands.
  EXPECT_EQ(get_known_folder_path(FOLDERID_ProgramData), L"D:\\Common");
  // The folder was deleted above, but the variable still names it, and that is enough for the
  // fallback.
  EXPECT_EQ(get_known_folder_path(FOLDERID_RoamingAppData), L"C:\\Users\\User\\AppData\\Roaming");  // %APPDATA%
  try {
    get_known_folder_path(FOLDERID_Startup);  // not made on this machine, and no fallback
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to retrieve a path of the known folder (b97d20bb-f46a-4c97-ba10-5e3608430854)!");
  }
}

TEST_F(Folders, ProgramFilesOfEachPlatform) {
  EXPECT_EQ(get_program_files_folder(environment::x64), L"C:\\Program Files");
  EXPECT_EQ(get_program_files_folder(environment::x86), L"C:\\Program Files (x86)");
  EXPECT_EQ(get_common_program_files_folder(environment::x86), L"C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(get_program_files_folder(environment::ia64), L"C:\\Program Files");
  // Without the variable, the registry's value.
  ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr));
  ASSERT_TRUE(SetEnvironmentVariableW(L"CommonProgramFiles", nullptr));
  EXPECT_EQ(get_program_files_folder(environment::x86), L"C:\\Program Files (x86)");
  EXPECT_EQ(get_common_program_files_folder(environment::x64), L"C:\\Program Files\\Common Files");
  // An x64 machine has neither the variable nor the value for Arm programs.
  EXPECT_THROW(get_program_files_folder(environment::arm), exceptions::error);
}

class Wow64Folders : public files_test {
 protected:
  platform::machine_profile profile() const override {
    auto p = files_test::profile();
    // Gives an x86 process on a machine that also has the 64-bit folders.
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(Wow64Folders, A32BitProcessFindsTheNativeProgramFiles) {
  EXPECT_EQ(get_program_files_folder(environment::x64), L"C:\\Program Files");
  EXPECT_EQ(get_program_files_folder(environment::x86), L"C:\\Program Files (x86)");
  // For a 32-bit process on 64-bit Windows, ProgramFiles names the x86 folder and ProgramW6432 the
  // native one. Without the latter, only the 64-bit registry view gives the right answer; the
  // 32-bit view would lead to the x86 folder.
  ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramW6432", nullptr));
  EXPECT_EQ(get_program_files_folder(environment::x64), L"C:\\Program Files");  // the 64-bit registry view
}

}  // namespace
}  // namespace plx::files
