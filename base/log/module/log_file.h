// The log file: UTF-8 text that starts with the byte-order mark EF BB BF, opened for appending only so that
// several loggers, in this process and others, can append to it at once (each entry in one write). A file
// that reaches its maximum size is rotated through its open handle: it becomes "<name>.old" (replacing the
// previous old file) or, when that cannot be done, is deleted; the logger then starts a new file under its
// name. Only names that end in ".log" are rotated. A file reached through several hard links is refused.
//
// Thread safety: the functions work on the handles given. Rotations of one file name are serialised across
// the processes of the machine by a named mutex (RotationLock), so that two processes never rename one file
// at the same time.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"

namespace plx::log::detail {

// An open log file; the handle is closed when the last holder lets it go.
using file_handle = std::shared_ptr<void>;

// Opens (or creates, with the byte-order mark) the file at the absolute `path`. A file without the mark is
// rotated away and the open tried once more (`second_attempt`). Throws exceptions::error.
file_handle open_log_file(const std::wstring& path, bool second_attempt = false);

// Moves the open file aside: to "<name>.old", or marks it for deletion. `file_name` is the logger's
// absolute file name (its folder is where the renames happen). Throws exceptions::error only when the
// file's current name cannot be read.
void rotate_log_file(HANDLE file, const std::wstring& file_name);

// Holds the machine-wide rotation mutex of one log file name (compared without case) for its lifetime. When
// the mutex cannot be had within a few seconds the holder goes on without it.
class RotationLock {
 public:
  explicit RotationLock(const std::wstring& file_name);
  ~RotationLock();
  RotationLock(const RotationLock&) = delete;
  RotationLock& operator=(const RotationLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

}  // namespace plx::log::detail
