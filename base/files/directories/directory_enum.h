// Directory enumeration: the entries of a directory matching a mask, optionally of its whole tree, as full
// paths, through a callback, or with the size, version and platform of each file.
//
// Recursion never enters a reparse point (a junction or a directory symbolic link): the link itself is
// reported, what it points to is not visited, so link loops end.
// Failures throw plx::exceptions::error ("Unable to enumerate directory '{}'!" with the search path), also
// for a directory that does not exist; a search that matches nothing yields nothing.
// Thread safety: stateless; safe from any thread. The callback runs on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_find.h"

namespace plx::files {

// Called with the directory searched and one entry of it.
using enum_callback = std::function<void(const std::wstring& directory, const WIN32_FIND_DATAW& entry)>;

// Every entry (but "." and "..") matching `mask`; with `recursive` the mask is applied to the names of the
// whole tree and a directory is reported before its contents. `skip_directories` reports files only (the
// tree is still walked). `standard_information` asks for the standard find level (short names) instead of
// the basic one.
void enum_directory_callback(const std::wstring& directory, const std::wstring& mask, const enum_callback& callback,
                             bool recursive, bool skip_directories, bool standard_information);

// The full paths (directory + "\" + name) of the entries enum_directory_callback reports, appended to `out`.
void enum_directory(const std::wstring& directory, std::vector<std::wstring>& out, const std::wstring& mask,
                    bool recursive, bool skip_directories);

struct FileDetails {
  std::wstring path;
  std::uint64_t size = ~0ULL;  // all ones when it could not be read
  std::uint32_t attributes = 0;
  std::uint16_t version[4] = {0, 0, 0, 0};  // major, minor, build, revision of .dll, .exe and .sys files
  std::uint32_t platform = 0;               // plx::environment::platform_kind of .dll, .exe and .sys files
};

// enum_directory with the details of each entry; a field that cannot be read keeps its default.
void enum_directory_details(const std::wstring& directory, std::vector<FileDetails>& out, const std::wstring& mask,
                            bool recursive, bool skip_directories);

}  // namespace plx::files
