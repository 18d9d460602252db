// Whether a file location taken from instance data stays inside a product's branding data folders: the
// location made full (GetFullPathNameW) must lie below one of the folders, compared without regard to case,
// with no ".." component left. A document thus cannot point a download, read or delete at any other file.
//
// Threading: pure function of its arguments and the process's current directory.
#pragma once

#include <string>
#include <vector>

namespace plx::kyrn {

// `folders` that are not full drive paths are no candidates. When inside, `full` (if given) receives the
// location made full.
bool IsInsideFolders(const std::wstring& location, const std::vector<std::wstring>& folders,
                     std::wstring* full = nullptr);

}  // namespace plx::kyrn
