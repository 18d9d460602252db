// The standard symbols: the system's folders and a few values of the machine, read once.
#include <cstdint>

#include "base/environment/os_version.h"
#include "base/files/folders/folders.h"
#include "platform/machine/sessions/user_env.h"
#include "platform/windows.h"
#include "script/symbols/sym_hlp.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

constexpr DWORD kBuffer = 520;

std::wstring SystemDirectory() {
  wchar_t buffer[kBuffer] = {};
  const UINT n = GetSystemDirectoryW(buffer, kBuffer);
  return n > 0 && n < kBuffer ? std::wstring(buffer, n) : std::wstring();
}

std::wstring WindowsDirectory() {
  wchar_t buffer[kBuffer] = {};
  const UINT n = GetWindowsDirectoryW(buffer, kBuffer);
  return n > 0 && n < kBuffer ? std::wstring(buffer, n) : std::wstring();
}

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[kBuffer] = {};
  const DWORD n = GetEnvironmentVariableW(name, buffer, kBuffer);
  return n > 0 && n < kBuffer ? std::wstring(buffer, n) : std::wstring();
}

bool UnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

void SymHlp::InitStandardSymbols() {
  using environment::os_version;
  const bool native_x86 = os_version::is_native_x86();
  const bool wow64 = UnderWow64();
  const std::wstring system = SystemDirectory();
  const std::wstring windows = WindowsDirectory();

  SetSymbol(L"%%", L"%", kSymbolText);
  SetSymbol(L"%SYS%", system, kSymbolPath);
  SetSymbol(L"%SYS32%", system, kSymbolPath);
  if (os_version::is_native_x64() || os_version::is_native_arm64()) {
    SetSymbol(L"%SYS32%", windows + L"\\SysWOW64", kSymbolPath);
  }
  SetSymbol(L"%SYS64%", system, kSymbolPath);
  SetSymbol(L"%SYSTEMDRIVE%", system.substr(0, system.find(L'\\')), kSymbolPath);
  SetSymbol(L"%WINDIR%", windows, kSymbolPath);
  std::wstring data;
  try {
    data = files::get_known_folder_path(FOLDERID_ProgramData);
  } catch (const std::exception&) {
  }
  SetSymbol(L"%APPDATA%", data, kSymbolPath);
  const std::wstring programs32 = Environment(native_x86 ? L"ProgramFiles" : L"ProgramFiles(x86)");
  SetSymbol(L"%PRGFILES%", programs32, kSymbolPath);
  SetSymbol(L"%PRGFILES32%", programs32, kSymbolPath);
  SetSymbol(L"%PRGFILES64%", Environment(wow64 ? L"ProgramW6432" : L"ProgramFiles"), kSymbolPath);
  const std::wstring common32 = Environment(native_x86 ? L"CommonProgramFiles" : L"CommonProgramFiles(x86)");
  SetSymbol(L"%COMMONPRGFILES%", common32, kSymbolPath);
  SetSymbol(L"%COMMONPRGFILES32%", common32, kSymbolPath);
  SetSymbol(L"%COMMONPRGFILES64%", Environment(wow64 ? L"CommonProgramW6432" : L"CommonProgramFiles"), kSymbolPath);

  constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  std::wstring folder;
  if (registry::get_string(HKEY_LOCAL_MACHINE, kShellFolders, L"Common Desktop", folder)) {
    SetSymbol(L"%DESKTOP%", folder, kSymbolPath);
  }
  if (registry::get_string(HKEY_LOCAL_MACHINE, kShellFolders, L"Common Programs", folder)) {
    SetSymbol(L"%STARTMENU%", folder, kSymbolPath);
  }
  wchar_t profiles[kBuffer] = {};
  DWORD size = kBuffer;
  SetSymbol(L"%USRFILES%", GetProfilesDirectoryW(profiles, &size) ? profiles : L"C:\\Documents and Settings",
            kSymbolPath);

  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  SetSymbol(L"%MEMORY_SIZE_MB%",
            GlobalMemoryStatusEx(&memory) ? std::to_wstring(memory.ullTotalPhys / 1048576) : std::wstring(L"0"),
            kSymbolText);
  SetSymbol(L"%OS_LANG_ID%", std::to_wstring(GetUserDefaultUILanguage()), kSymbolText);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns units since 1601
  SetSymbol(L"%TIME%", std::to_wstring(ticks > kUnixEpoch ? (ticks - kUnixEpoch) / 10000000 : 0), kSymbolText);
}

}  // namespace plx::repository
