#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_redirection.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/gui/messages/window_messages.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

std::wstring module_file_name(HMODULE m) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(m, buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

template <typename F>
void* address_of(F* f) {
  return reinterpret_cast<void*>(f);
}

class SystemModules : public plx::testing::machine_test {};

TEST_F(SystemModules, NamesAndPathsFindTheSameHandle) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(ntdll, nullptr);
  ASSERT_NE(kernel32, nullptr);
  EXPECT_NE(ntdll, kernel32);
  EXPECT_NE(ntdll, GetModuleHandleW(nullptr));
  for (const wchar_t* name : {L"NTDLL.DLL", L"ntdll", L"C:\\Windows\\System32\\ntdll.dll",
                              L"c:/windows/system32/NTDLL.dll"}) {
    EXPECT_EQ(GetModuleHandleW(name), ntdll) << plx::platform::to_utf8(name);
  }
  EXPECT_EQ(GetModuleHandleW(L"Kernel32"), kernel32);
  EXPECT_EQ(GetModuleHandleW(L"ntdll."), nullptr);  // "name." asks for a file without extension
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(L"C:\\Temp\\ntdll.dll"), nullptr);

  HMODULE ex = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, L"ntdll.dll", &ex));
  EXPECT_EQ(ex, ntdll);

  EXPECT_EQ(module_file_name(ntdll), L"C:\\Windows\\System32\\ntdll.dll");
  EXPECT_EQ(module_file_name(kernel32), L"C:\\Windows\\System32\\kernel32.dll");
  wchar_t small[6];
  EXPECT_EQ(GetModuleFileNameW(ntdll, small, 6), 6u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(small, L"C:\\Wi");
}

TEST_F(SystemModules, LoadAndFreeNeverUnload) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  EXPECT_EQ(LoadLibraryW(L"ntdll.dll"), ntdll);
  EXPECT_EQ(LoadLibraryW(L"C:\\Windows\\System32\\ntdll.dll"), ntdll);
  EXPECT_EQ(LoadLibraryExW(L"kernel32", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), GetModuleHandleW(L"kernel32.dll"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(ntdll));
  EXPECT_EQ(GetModuleHandleW(L"ntdll.dll"), ntdll);
  EXPECT_NE(GetProcAddress(ntdll, "RtlGetVersion"), nullptr);
}

TEST_F(SystemModules, TheDialogAndCompositionLibrariesLoadFromTheSystemFolder) {
  for (const wchar_t* name : {L"comdlg32.dll", L"dwmapi.dll"}) {
    SCOPED_TRACE(plx::platform::to_utf8(name));
    const HMODULE by_name = LoadLibraryW(name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(LoadLibraryW((std::wstring(L"C:\\Windows\\System32\\") + name).c_str()), by_name);
    EXPECT_EQ(module_file_name(by_name), std::wstring(L"C:\\Windows\\System32\\") + name);
    EXPECT_NE(by_name, GetModuleHandleW(L"user32.dll"));
  }
  EXPECT_NE(LoadLibraryW(L"comdlg32.dll"), LoadLibraryW(L"dwmapi.dll"));
}

TEST_F(SystemModules, ExportsAreThePlatformFunctions) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  HMODULE dwmapi = LoadLibraryW(L"dwmapi.dll");
  struct row {
    HMODULE module;
    const char* name;
    void* function;  // nullptr: not exported on this profile
  };
  const row rows[] = {
      {ntdll, "RtlNtStatusToDosError", address_of(&RtlNtStatusToDosError)},
      {ntdll, "RtlDllShutdownInProgress", address_of(&RtlDllShutdownInProgress)},
      {ntdll, "RtlGetVersion", address_of(&RtlGetVersion)},
      {ntdll, "RtlPcToFileHeader", address_of(&RtlPcToFileHeader)},
      {ntdll, "NtQueryInformationProcess", address_of(&NtQueryInformationProcess)},
      {ntdll, "NtWow64QueryInformationProcess64", nullptr},  // a 64-bit process
      {ntdll, "NtWow64ReadVirtualMemory64", nullptr},
      {ntdll, "NtWow64GetNativeSystemInformation", nullptr},
      {ntdll, "IsWow64Process", nullptr},  // kernel32's, not ntdll's
      {kernel32, "IsWow64Process", address_of(&IsWow64Process)},
      {kernel32, "IsWow64Process2", address_of(&IsWow64Process2)},
      {kernel32, "GetNativeSystemInfo", address_of(&GetNativeSystemInfo)},
      {kernel32, "GetLogicalProcessorInformationEx", address_of(&GetLogicalProcessorInformationEx)},
      {kernel32, "Wow64EnableWow64FsRedirection", address_of(&Wow64EnableWow64FsRedirection)},
      {kernel32, "Wow64DisableWow64FsRedirection", address_of(&Wow64DisableWow64FsRedirection)},
      {kernel32, "Wow64RevertWow64FsRedirection", address_of(&Wow64RevertWow64FsRedirection)},
      {kernel32, "ReadProcessMemory", address_of(&ReadProcessMemory)},
      {kernel32, "isWow64Process", nullptr},  // names are case-sensitive
      {kernel32, "RtlGetVersion", nullptr},
      {user32, "ChangeWindowMessageFilterEx", address_of(&ChangeWindowMessageFilterEx)},
      {dwmapi, "DwmSetWindowAttribute", address_of(&DwmSetWindowAttribute)},
      {dwmapi, "DwmGetWindowAttribute", address_of(&DwmGetWindowAttribute)},
      {user32, "DwmSetWindowAttribute", nullptr},
  };
  for (const row& r : rows) {
    SetLastError(0);
    FARPROC p = GetProcAddress(r.module, r.name);
    EXPECT_EQ(reinterpret_cast<void*>(p), r.function) << r.name;
    if (!r.function) {
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << r.name;
    }
  }
  EXPECT_EQ(GetProcAddress(ntdll, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

// Entry points that Windows gained in later versions, or only has in a WOW64 process.
struct availability_case {
  const char* label;
  DWORD major, minor, build;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  bool is_wow64_process2, logical_processor_info, wow64_native, message_filter;
  const wchar_t* system_folder;
};

const availability_case k_availability[] = {
    {"Win10_19045_x64", 10, 0, 19045, L"x64", L"x64", true, true, false, true, L"C:\\Windows\\System32"},
    {"Win10_10240_x64", 10, 0, 10240, L"x64", L"x64", false, true, false, true, L"C:\\Windows\\System32"},
    {"Win10_10586_x86OnX64", 10, 0, 10586, L"x64", L"x86", true, true, true, true, L"C:\\Windows\\SysWOW64"},
    {"Win7_x86OnX64", 6, 1, 7601, L"x64", L"x86", false, true, true, true, L"C:\\Windows\\SysWOW64"},
    {"Vista_x86", 6, 0, 6002, L"x86", L"x86", false, false, false, false, L"C:\\Windows\\System32"},
    {"Win11_x86OnArm64", 10, 0, 22631, L"arm64", L"x86", true, true, true, true, L"C:\\Windows\\SysWOW64"},
};

class SystemModuleAvailability : public plx::testing::machine_test,
                                 public ::testing::WithParamInterface<availability_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p = plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().process_architecture;
    return p;
  }
};

TEST_P(SystemModuleAvailability, FollowsVersionAndWow64) {
  const availability_case& c = GetParam();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  EXPECT_EQ(GetProcAddress(kernel32, "IsWow64Process2") != nullptr, c.is_wow64_process2);
  EXPECT_EQ(GetProcAddress(kernel32, "GetLogicalProcessorInformationEx") != nullptr, c.logical_processor_info);
  for (const char* name :
       {"NtWow64QueryInformationProcess64", "NtWow64ReadVirtualMemory64", "NtWow64GetNativeSystemInformation"}) {
    EXPECT_EQ(GetProcAddress(ntdll, name) != nullptr, c.wow64_native) << name;
  }
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx") != nullptr,
            c.message_filter);
  EXPECT_NE(GetProcAddress(ntdll, "RtlNtStatusToDosError"), nullptr);
  EXPECT_EQ(module_file_name(ntdll), std::wstring(c.system_folder) + L"\\ntdll.dll");
  // Both folder names find the module: a WOW64 process's System32 is its SysWOW64.
  EXPECT_EQ(GetModuleHandleW((std::wstring(c.system_folder) + L"\\kernel32.dll").c_str()), kernel32);
  EXPECT_EQ(GetModuleHandleW(L"C:\\Windows\\System32\\kernel32.dll"), kernel32);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SystemModuleAvailability, ::testing::ValuesIn(k_availability),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
