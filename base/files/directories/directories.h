// Tests of what exists, and directory trees: creating them (also proving they can be written to), copying
// and removing them.
//
// Failure style: create_directories, copy_directory and remove_directory answer true or false and leave the
// last error; ensure_writable_directory and file_object_exists throw plx::exceptions::error.
// Thread safety: stateless; safe from any thread. A directory created by someone else between two checks
// counts as created.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::files {

// The path has attributes and is not a directory / is a directory.
bool file_exists(const std::wstring& path);
bool directory_exists(const std::wstring& path);
// Opens the object itself (a link is not followed): false when nothing is there; other errors throw.
bool file_object_exists(const std::wstring& path);

// Creates the directory and the missing directories above it; true when it exists afterwards. A file at the
// path gives false with ERROR_ALREADY_EXISTS.
bool create_directories(const std::wstring& path, LPSECURITY_ATTRIBUTES security = nullptr);
// create_directories, then opens the directory for writing; throws when either fails.
void ensure_writable_directory(const std::wstring& path);

// Copies the tree below `source` to `destination` (files overwritten). Directory reparse points are not
// entered or copied. True when everything was copied; the rest is still copied after a failure.
bool copy_directory(const std::wstring& source, const std::wstring& destination);

// Removes the directory with up to `attempts` attempts (read-only cleared first, 10 ms between attempts);
// with `recursive` its contents first. A directory reparse point inside is removed as a link unless
// `follow_reparse_points` is set. True when the path is no longer a directory.
bool remove_directory(bool recursive, const std::wstring& path, bool follow_reparse_points, unsigned attempts);

}  // namespace plx::files
