// What Windows records about a file and the host does not: the stored attribute bits, the creation time and
// a directory's case-sensitivity flags, kept in extended attributes of the host file, plus the conversions
// between host times and FILETIME.
//
// Thread safety: pure functions over the host file system; safe from any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/files.h"

namespace plx::platform::detail {

// The attribute bits that are stored; the rest (directory, reparse point, normal) are derived.
constexpr DWORD k_stored_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Stored too, but changed only by the compression control: setting the other bits keeps it.
constexpr DWORD k_kept_attributes = k_stored_attributes | FILE_ATTRIBUTE_COMPRESSED;

// Windows attributes of a host path (not following a final symbolic link); INVALID_FILE_ATTRIBUTES with
// errno set when it does not exist.
DWORD path_attributes(const std::filesystem::path& host);
// The same with the path's lstat already made; `lst.st_mode` 0 makes it here.
DWORD path_attributes(const std::filesystem::path& host, const struct stat& lst);
// Attributes of an open descriptor with its fstat result; `link` marks a descriptor opened on a link itself.
DWORD fd_attributes(int fd, const struct stat& st, bool link = false);

// Stores the stored bits of `attributes`, keeping the compressed bit; false with errno on failure.
bool store_attributes(const std::filesystem::path& host, DWORD attributes);
bool store_attributes_fd(int fd, DWORD attributes);
// The same for a file just created, which has no compressed bit to keep yet.
bool store_new_attributes_fd(int fd, DWORD attributes);
// Sets or clears the compressed bit alone; false with errno on failure.
bool store_compressed_fd(int fd, bool compressed);
// A file or folder just created at `host` takes the compressed bit of the folder it was created in.
void inherit_compression(const std::filesystem::path& host);

// A directory's case-sensitivity flags (FILE_CS_FLAG_*): 0 unless they were stored. Storing 0 removes the
// record; false with errno on failure.
DWORD case_flags_fd(int fd);
bool store_case_flags_fd(int fd, DWORD flags);

// Creation time as FILETIME: the recorded one, else the host's birth time, else the older of mtime and ctime.
std::uint64_t creation_time_fd(int fd, const struct stat& st);
std::uint64_t creation_time_path(const std::filesystem::path& host, const struct stat& st);
bool store_creation_time_fd(int fd, std::uint64_t filetime);
bool store_creation_time_path(const std::filesystem::path& host, std::uint64_t filetime);

std::uint64_t filetime_from_timespec(const struct timespec& ts);
struct timespec timespec_from_filetime(std::uint64_t filetime);
// The host's real-time clock as FILETIME, the clock host file times are in.
std::uint64_t host_now_filetime();

inline FILETIME to_filetime(std::uint64_t v) {
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}
inline std::uint64_t from_filetime(const FILETIME& f) {
  return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// The serial number the machine reports for a drive; stable for the machine's lifetime.
DWORD volume_serial(wchar_t drive);
// The volume's GUID name, "Volume{...}", derived from its serial.
std::wstring volume_guid_name(wchar_t drive);
// The native device of a drive, "\Device\HarddiskVolume<N>" (N = 1 for A).
std::wstring volume_device_name(wchar_t drive);

}  // namespace plx::platform::detail
