// Facts of one file: its size, its write and creation times, its version number; and flushing its buffers.
//
// Failures throw plx::exceptions::error with the Windows error code and a text naming the path.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::files {

std::uint64_t get_file_size(const std::wstring& path);
// Last-write time as a file time (100-ns intervals since 1601-01-01).
std::uint64_t get_file_write_time(const std::wstring& path);
// Whole seconds since 1970-01-01.
std::uint64_t get_file_write_time_unix(const std::wstring& path);
std::uint64_t get_file_creation_time_unix(const std::wstring& path);

// Opens the existing file for writing (all sharing) and flushes its buffers.
void flush_file(const std::wstring& path);

struct file_version {
  std::uint16_t parts[4] = {0, 0, 0, 0};  // major, minor, build, revision
};

// The file version of the version resource. A driver (".sys") is read through a temporary copy, which is
// refused in a protected process light. Every failure is reported as "get_version: '<path>'" (code -1) with
// the first failure nested.
file_version get_version(const std::wstring& path);

}  // namespace plx::files
