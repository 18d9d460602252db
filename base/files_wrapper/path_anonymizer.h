// The path anonymizer of reports: a local path without its drive letter, user name and temporary-folder name
// ("X:\Users\USERNAME\AppData\Local\Temp\TEMP\..."), separators turned into backslashes. Extended-length
// paths ("\\?\C:\...") keep their prefix and are anonymized after it.
//
// Thread safety: any thread; the patterns are compiled once at start-up.
#pragma once

#include <string>

namespace plx::files {

// An empty path comes back as it is.
std::wstring anonymize_path(const std::wstring& path);

}  // namespace plx::files
