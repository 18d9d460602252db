// The display name of a Windows version record.
#include <string>

#include "base/environment/os_version.h"

namespace plx::environment::detail {

namespace {

constexpr WORD k_suite_wh_server = 0x8000;

std::wstring name_by_version(const os_version_record& record, int (*server_r2)()) {
  const auto& v = record.info;
  const bool workstation = v.wProductType == VER_NT_WORKSTATION;
  const DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
  if (major == 5 && minor == 0) return L"Windows 2000";
  if (major == 5 && minor == 1) return L"Windows XP";
  if (major == 5 && minor == 2) {
    if (workstation) return L"Windows XP";
    if (v.wSuiteMask & k_suite_wh_server) return L"Windows Home Server";
    return server_r2() != 0 ? L"Windows Server 2003 R2" : L"Windows Server 2003";
  }
  if (major == 6) {
    switch (minor) {
      case 0: return workstation ? L"Windows Vista" : L"Windows Server 2008";
      case 1: return workstation ? L"Windows 7" : L"Windows Server 2008 R2";
      case 2: return workstation ? L"Windows 8" : L"Windows Server 2012";
      case 3: return workstation ? L"Windows 8.1" : L"Windows Server 2012 R2";
      default: break;
    }
  }
  if (major == 10) {
    std::wstring name = workstation                  ? L"Windows 10"
                        : v.dwBuildNumber < 17763    ? L"Windows Server 2016"
                                                     : L"Windows Server 2019";
    return name + L" (10.0." + std::to_wstring(v.dwBuildNumber) + L")";
  }
  return L"Windows " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." +
         std::to_wstring(v.dwBuildNumber);
}

}  // namespace

std::wstring make_display_name(const os_version_record& record, int (*server_r2)()) {
  std::wstring name = name_by_version(record, server_r2);
  if (record.info.wServicePackMajor != 0) name += L" SP" + std::to_wstring(record.info.wServicePackMajor);
  const std::string platform_name = platform_to_string(record.native_platform);
  return name + L" " + std::wstring(platform_name.begin(), platform_name.end());
}

}  // namespace plx::environment::detail
