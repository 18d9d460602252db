#include "telemetry/installer/processor_description.h"

#include <string>

#include "platform/windows.h"

bool GetProcessorDescription(std::wstring& text) {
  wchar_t name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring_view view(name);
  view.remove_prefix(std::min(view.find_first_not_of(L' '), view.size()));
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  text = std::wstring(view) + L"," + std::to_wstring(count);
  return true;
}
