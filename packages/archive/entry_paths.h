// Paths of archive entries as the extractors hold them: "\" between the parts, a trailing "\" for a folder
// entry. An entry stays inside its target folder only when every part is one plain file name (no "..",
// "." or empty part, no drive or stream colon, no device name), so that a path that starts at a root,
// names a drive or climbs out is never joined to a target.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace plx::packers {

// "/" turned into "\"; a folder entry ends with one "\", a file entry with none.
std::wstring NormalizeEntryPath(std::wstring_view name, bool directory);

// Whether the path (normalised) stays below the folder it is joined to.
bool IsContainedEntryPath(std::wstring_view path);

// Path comparison as the file system does it: "/" and "\" alike, letters without regard to case.
bool SameEntryPath(std::wstring_view first, std::wstring_view second);

// `folder` and `relative` joined by exactly one "\".
std::wstring JoinEntryPath(const std::wstring& folder, std::wstring_view relative);

}  // namespace plx::packers
