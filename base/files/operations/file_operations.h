// File operations with retries: copying, moving, renaming through a handle, deleting (now and at the next
// boot), the attribute normalisation they apply, and the guard that deletes a temporary file on every way
// out of a scope.
//
// Failure style: these functions do not throw for file-system errors; they return false and leave the last
// error of the final attempt. rename_by_handle throws for invalid arguments.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::files {

// Of `attributes` only hidden, system, archive, temporary, offline and not-content-indexed stay; when none
// does, FILE_ATTRIBUTE_NORMAL. Read-only and every other attribute go.
DWORD normalize_attributes(DWORD attributes);

// CopyFileW with up to `attempts` attempts (0 means 256), pausing 200 ms after access denied, sharing
// violations and virus detections and 20 ms after other errors. The destination's attributes are
// normalised before overwriting and after the copy.
bool copy_file(const std::wstring& source, const std::wstring& destination, bool overwrite, std::uint8_t attempts);

// MoveFileExW (copy allowed, write through, replacing when asked) with up to `attempts` attempts (0 means
// 65536) and the pauses of copy_file. Without `write_through` the caller makes the move durable itself
// (one flush of the folder after many moves into it).
bool move_file(const std::wstring& source, const std::wstring& destination, bool replace, std::uint16_t attempts,
               bool write_through = true);

// Renames the open file to `name` (no replacing), one attempt. A null or invalid handle or an empty name
// throws plx::exceptions::error with ERROR_INVALID_PARAMETER.
bool rename_by_handle(HANDLE file, const wchar_t* name, std::size_t length);

// Deletes a file (clearing its attributes first), pausing 200 ms between attempts. False for a missing path,
// a directory or no attempts.
bool delete_file(const std::wstring& path, unsigned attempts);

// Schedules the deletion of `path` at the next boot; with `recursive`, everything below it first (contents
// before their directory). Reparse points below the path are scheduled as links: what they point to is
// never entered. True when the path itself was scheduled.
bool delete_on_reboot(const std::wstring& path, bool recursive);

// Deletes its file (one attempt) when the scope ends, unless dismissed.
class delete_file_guard {
 public:
  explicit delete_file_guard(std::wstring path = {}) : path_(std::move(path)) {}
  ~delete_file_guard();
  delete_file_guard(const delete_file_guard&) = delete;
  delete_file_guard& operator=(const delete_file_guard&) = delete;

  void dismiss() { dismissed_ = true; }
  void set_path(std::wstring path) { path_ = std::move(path); }
  const std::wstring& path() const { return path_; }

 private:
  bool dismissed_ = false;
  std::wstring path_;
};

}  // namespace plx::files
