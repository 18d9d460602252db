// The file steps of the INI library: whole-file byte-range locks that are known to hold the file at the
// path, and the replacement of a locked file by a flushed copy.
//
// Every failure throws plx::exceptions::error with the Windows error code.
//
// Thread safety: no state; the objects are used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::ini::detail {

// An open file at a path with a lock over its first 4 GiB - 1 bytes, waited for without a time limit. Saves
// replace the file at the path while a lock is held, so once granted, the lock is checked to be on the file
// the path names now; a lock on a replaced file is dropped and the path opened and locked again.
class locked_file {
 public:
  locked_file(const std::wstring& path, DWORD access, DWORD disposition, bool exclusive);
  ~locked_file();
  locked_file(const locked_file&) = delete;
  locked_file& operator=(const locked_file&) = delete;

  HANDLE handle() const { return handle_; }
  const std::wstring& path() const { return path_; }

  // Puts `bytes` in place of the file's content: a copy in the same folder is written and flushed, then
  // renamed over the file, so the file holds either the old or the new content whatever happens. When the
  // name cannot be taken over (a handle that forbids deletion holds the file), the content is rewritten in
  // place under the lock instead.
  // The copy is named "<file>.~<8 hex digits>.tmp"; copies of that name that earlier saves of the file left
  // (killed midway) and nobody holds open are removed first.
  void replace_content(const std::vector<std::uint8_t>& bytes);

 private:
  void close() noexcept;

  std::wstring path_;
  HANDLE handle_ = nullptr;
  bool locked_ = false;
};

// As locked_file::replace_content, for a file that the caller opened (with FILE_READ_ATTRIBUTES) and locked.
void replace_file_content(HANDLE file, const std::wstring& path, const std::vector<std::uint8_t>& bytes);

}  // namespace plx::ini::detail
