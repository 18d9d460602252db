// Writing whole files, and opening a file that another process may briefly hold.
//
// set_file_content and set_file_content_with_lock replace the file atomically: the bytes go to a temporary
// file beside it, are flushed and then renamed over the file, so readers see the old or the new content and
// a failure (a full disk, a crash) leaves the old file as it was. A file that is open cannot be replaced:
// the rename waits for other processes' handles to close (up to 5 s), then fails with the old file intact.
// Failures throw plx::exceptions::error with the Windows error code.
// Thread safety: stateless; safe from any thread. Writers of one file through set_file_content_with_lock
// exclude each other across processes through a byte-range lock on the file while they write; the lock is
// released just before the finished content is renamed into place.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"

namespace plx::files {

// Creation dispositions of set_file_content, counted from 0 (CreateFileW's value minus one).
enum content_disposition : DWORD {
  content_create_new = 0,         // fails with ERROR_FILE_EXISTS when the file exists
  content_create_always = 1,
  content_open_existing = 2,      // fails with ERROR_FILE_NOT_FOUND when it does not
  content_open_always = 3,
  content_truncate_existing = 4,  // as open-existing
};

// Makes `bytes` the whole content of the file (creating the parent folders).
void set_file_content(const std::wstring& path, const void* bytes, std::size_t count, DWORD disposition);

// As set_file_content, while holding an exclusive lock on the file. Without `overwrite`, an existing file is
// refused with ERROR_FILE_EXISTS.
void set_file_content_with_lock(const std::wstring& path, const void* bytes, std::size_t count, bool overwrite);

// Rewrites the open file from offset 0 with `bytes` and ends it there.
void write_file_content(HANDLE file, const void* bytes, std::size_t count);

// Opens the file (sharing read, write and delete; sequential scan), retrying while another process holds it
// without sharing: pauses from 1 ms doubling to 100 ms until `timeout_ms` has passed. The handle is returned
// and, when `out` is given, stored there. Other failures and the time-out throw "couldn't open file".
HANDLE OpenFileWithSharingRetry(const std::wstring& path, DWORD access, DWORD disposition, DWORD timeout_ms,
                                HANDLE* out = nullptr);

}  // namespace plx::files
