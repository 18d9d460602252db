// The machine's volume table (see platform/volumes/volumes.h) for the families that name files by their NT device.
//
// Thread safety: pure functions over the current machine's profile.
#pragma once

#include <string>
#include <vector>

namespace plx::platform::detail {

struct volume_entry {
  std::wstring device;     // "\Device\HarddiskVolume1"
  std::wstring guid_name;  // "\\?\Volume{...}\"
  wchar_t drive = 0;       // 0 for a volume without a drive letter
};

std::vector<volume_entry> machine_volumes();

// "\Device\HarddiskVolume<i>\rest" for a normalised drive path "X:\rest"; empty for a drive without volume.
std::wstring nt_device_path(const std::wstring& dos_path);

}  // namespace plx::platform::detail
