// Where a directory watcher can wait when its directory is missing: the nearest existing ancestor, and the
// path comparison the watcher uses on Windows paths.
//
// Thread safety: no state; any thread.
#pragma once

#include <string>
#include <string_view>

namespace plx::files {

// The root path of a Windows path: "C:\" for a drive path, "\\server\share\" for a UNC path (the root name
// and its separators); empty for a relative path.
std::wstring root_path(std::wstring_view path);

// A drive letter, a colon and a separator, or a root name (two leading separators, as a UNC server share
// has). "C:dir" and "\dir" depend on a current directory: they are not absolute.
bool is_absolute(std::wstring_view path);

// Root names first, then character by character, case-sensitive, any run of "\" and "/" counting as one
// separator; a trailing separator is not ignored.
bool paths_equal(std::wstring_view a, std::wstring_view b);

// The first of `path` and its ancestors that exists as a directory, walking up one element at a time; the
// root path when none does, whether it exists or not. A status query that fails other than with "not found"
// throws std::filesystem::filesystem_error with the operation text "status".
std::wstring find_reachable_parent(const std::wstring& path);

}  // namespace plx::files
