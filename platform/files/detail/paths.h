// Windows paths of the simulated machine and the host paths they map to.
//
// A Windows path is parsed (drive letters, "\\?\" and "\??\" literal forms, "\\.\" devices, UNC, rooted and
// relative forms, "/" as a separator), normalised as Win32 does ("." and ".." removed, trailing dots and
// spaces of the last component dropped) and mapped under the machine root: "C:\Program Files\x" is
// <root>/drive_c/<each component matched case-insensitively against what exists>/..., keeping the case of
// what exists and the case given for what does not.
//
// Thread safety: every function may be called from any thread; the current directory is process-wide.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plx::platform::detail {

enum class path_kind {
  drive,   // a file-system path on one of the machine's drives
  device,  // "\\.\Name" (and reserved names such as NUL): a device, see device_name
  unc,     // "\\server\share\..." or "\\?\UNC\...": no network shares exist on the machine
};

struct parsed_path {
  path_kind kind = path_kind::drive;
  wchar_t drive = L'C';       // upper case
  std::wstring full;          // normalised Windows path, e.g. "C:\Program Files\x" ("C:\" for the root)
  std::wstring device_name;   // for devices: the name after "\\.\"
  bool literal = false;       // given in "\\?\" or "\??\" form: no normalisation was applied
  bool trailing_separator = false;  // the caller's path ended in "\" (a directory is meant)
};

// Parses and normalises a Windows path. Returns ERROR_SUCCESS or the Windows error for the input:
// ERROR_PATH_NOT_FOUND for an empty path, ERROR_INVALID_NAME for reserved characters, ERROR_FILENAME_EXCED_RANGE
// for a path longer than MAX_PATH without the "\\?\" prefix (or a component over 255 characters) and
// ERROR_BAD_NETPATH for UNC paths. Drives are not checked here (any letter parses).
// `allow_wildcards` admits '*' and '?' in the last component (for directory searches).
DWORD parse_path(std::wstring_view windows_path, parsed_path& out, bool allow_wildcards = false);

struct host_path {
  std::filesystem::path path;  // host path under the machine root
  bool exists = false;         // the last component exists (in any case)
  bool parent_exists = false;  // every component but the last exists and is a directory
  // The lstat of `path` the resolution made when it found the path (st_mode 0 when it made none: a drive's
  // root), so that the caller's first look at the file needs no second one; it may be a moment old.
  struct stat status {};
};

// Maps a parsed drive path to the host, matching each existing component case-insensitively.
// ERROR_PATH_NOT_FOUND for a drive the machine does not have.
DWORD resolve_host_path(const parsed_path& parsed, host_path& out);

// Both steps. Device and UNC paths fail with ERROR_FILE_NOT_FOUND and ERROR_BAD_NETPATH.
DWORD windows_to_host(std::wstring_view windows_path, host_path& out, parsed_path* parsed = nullptr);

// The Windows path of a host path under the machine root (e.g. for /proc/self/exe); empty when the host path
// is outside every drive of the machine.
std::wstring host_to_windows(const std::filesystem::path& host);

// The process's current directory, a normalised Windows path ("C:\" initially, or what the creator passed).
std::wstring current_directory();
void set_current_directory_unchecked(const std::wstring& normalised);

// Windows' name rules: characters never allowed in a file name component.
bool is_reserved_name_char(wchar_t c);
// "CON", "NUL", "COM1"... (with or without extension): names that open devices.
bool is_reserved_device_name(std::wstring_view component);

}  // namespace plx::platform::detail
