// Translations between the forms of one file's path: a directory's volume GUID path ("\\?\Volume{...}"),
// NT device paths ("\Device\HarddiskVolume3\x"), and DOS paths ("C:\x", "\\server\share\x").
//
// Failures throw plx::exceptions::error with the Windows error code.
// Thread safety: pure functions over the system's volume table; safe from any thread.
#pragma once

#include <string>

namespace plx::files {

// The volume GUID path of the volume holding `directory`, without trailing backslashes.
std::wstring get_volume_guid_path(const std::wstring& directory);

// `nt_path` with its device prefix replaced by the volume GUID path; ERROR_PATH_NOT_FOUND when no volume
// holds it.
std::wstring nt_path_to_volume_guid_path(const std::wstring& nt_path);

// The volume part of `volume_guid_path` replaced by the volume's first mount path; unchanged when the volume
// has none.
std::wstring volume_guid_path_to_dos_path(const std::wstring& volume_guid_path);

// A path the Windows file API accepts for `nt_path`: UNC for the redirectors, the Windows folder for
// "\SystemRoot\", the DOS path of the volume, else the "\\.\GLOBALROOT" form. An empty path is
// ERROR_INVALID_PARAMETER.
std::wstring nt_path_to_dos_path(const std::wstring& nt_path);

}  // namespace plx::files
