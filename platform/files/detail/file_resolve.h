// From a caller's Windows path to the host path the file family acts on: parse and normalise, apply WOW64
// redirection, then map onto the machine's drives.
//
// Thread safety: safe from any thread; redirection follows the calling thread's switch.
#pragma once

#include <string>

#include "platform/files/detail/paths.h"

namespace plx::platform::detail {

struct resolved_path {
  parsed_path parsed;  // after redirection
  host_path host;
};

// ERROR_PATH_NOT_FOUND for a null or empty path; the errors of parse_path and resolve_host_path otherwise.
// Device paths succeed with parsed.kind == path_kind::device and no host path.
DWORD resolve_path(const wchar_t* windows_path, resolved_path& out);

// The redirected form of a normalised drive path for this thread (unchanged when no redirection applies).
std::wstring redirect_path(const std::wstring& full);

// The NT form Windows records for a path ("\??\C:\x").
std::wstring nt_path(const std::wstring& full);

}  // namespace plx::platform::detail
