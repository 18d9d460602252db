#include "system/files/logical_drives.h"

#include "platform/windows.h"

namespace plx::systools {

std::vector<std::pair<std::wstring, UINT>> GetLogicalDrivesWithType() {
  std::vector<std::pair<std::wstring, UINT>> drives;
  const DWORD mask = GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    if (!(mask & (1u << (letter - L'A')))) continue;
    std::wstring root = {letter, L':', L'\\'};
    const UINT type = GetDriveTypeW(root.c_str());
    drives.emplace_back(std::move(root), type);
  }
  return drives;
}

}  // namespace plx::systools
