// DOS device names of the machine's drives and volumes, and the native device names behind them.
#include <cwchar>
#include <string>

#include "platform/detail/file_meta.h"
#include "platform/errors.h"
#include "platform/file_paths.h"
#include "platform/wide.h"

namespace plx::platform::detail {

// The serial fills the first group and the drive letter's code the last, so drive L'C' (0x43) ends
// in 000000000043. drive_of_name compares names with this text, so both must use the same format.
std::wstring volume_guid_name(wchar_t drive) {
  wchar_t guid[64];
  std::swprintf(guid, 64, L"Volume{%08x-0000-0000-0000-%012x}", volume_serial(drive), static_cast<unsigned>(drive));
  return guid;
}

// Volumes are numbered by letter from 1, whether or not the letters before are in use: L'C' - L'A'
// + 1 gives HarddiskVolume3.
std::wstring volume_device_name(wchar_t drive) {
  return L"\\Device\\HarddiskVolume" + std::to_wstring(static_cast<int>(upcase(drive) - L'A') + 1);
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

namespace {

// The drive a DOS device name stands for, or 0.
wchar_t drive_of_name(const std::wstring& name) {
  const DWORD drives = GetLogicalDrives();
  for (wchar_t d = L'A'; d <= L'Z'; ++d) {
    // Bit 0 of the drive mask is A, so C is tested with 1 << 2.
    if (!(drives & (1u << (d - L'A')))) continue;
    if (plx::platform::iequals(name, std::wstring{d, L':'}) || plx::platform::iequals(name, volume_guid_name(d))) {
      return d;
    }
  }
  return 0;
}

}  // namespace

DWORD WINAPI QueryDosDeviceW(LPCWSTR device_name, LPWSTR target_path, DWORD max) {
  std::wstring list;
  if (device_name) {
    const wchar_t drive = drive_of_name(device_name);
    if (!drive) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    // A single target ends in two terminators, its own and that of the list.
    list = volume_device_name(drive);
    list.push_back(L'\0');
  } else {
    const DWORD drives = GetLogicalDrives();
    // With a null name the result is the list of drive names: C and D give "C:", "D:" and their
    // terminators, 7 characters with the final one.
    for (wchar_t d = L'A'; d <= L'Z'; ++d) {
      if (drives & (1u << (d - L'A'))) list += std::wstring{d, L':', L'\0'};
    }
  }
  list.push_back(L'\0');
  if (!target_path || max < list.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copies by length, since the list contains embedded terminators that a string copy would stop
  // at.
  list.copy(target_path, list.size());
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(list.size());
}
