#include "guard/crashguard/watcher/image_options.h"

#include <cstdint>

#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

constexpr DWORD kStackTraceDatabase = 0x1000;
constexpr std::uint64_t kMaximumAge = 1728000000000ULL;  // 48 hours in 100-ns units

}  // namespace

std::wstring ImageOptionsKey(const std::wstring& image_path) {
  const std::size_t slash = image_path.find_last_of(L"\\/");
  return L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\" +
         (slash == std::wstring::npos ? image_path : image_path.substr(slash + 1));
}

void CleanUpImageOptions(const std::wstring& key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  std::uint64_t since = 0;
  DWORD flags = 0;
  DWORD type = 0;
  DWORD size = sizeof since;
  const bool have_time = RegQueryValueExW(key, L"CrashGuardUms", nullptr, &type, reinterpret_cast<BYTE*>(&since),
                                          &size) == ERROR_SUCCESS &&
                         type == REG_QWORD && size == sizeof since;
  size = sizeof flags;
  const bool have_flags = RegQueryValueExW(key, L"GlobalFlag", nullptr, &type, reinterpret_cast<BYTE*>(&flags),
                                           &size) == ERROR_SUCCESS &&
                          type == REG_DWORD && size == sizeof flags;
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const std::uint64_t now = (static_cast<std::uint64_t>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
  if (have_time && have_flags && (flags & kStackTraceDatabase) && now > since && now - since > kMaximumAge) {
    const DWORD cleared = flags & ~kStackTraceDatabase;
    RegSetValueExW(key, L"GlobalFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&cleared), sizeof cleared);
    RegDeleteValueW(key, L"StackTraceDatabaseSizeInMB");
  }
  RegCloseKey(key);
}

}  // namespace plx::crashguard::detail
