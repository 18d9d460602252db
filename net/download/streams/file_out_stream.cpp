// The file sink of downloads (see file_out_stream.h).
#include "net/download/streams/file_out_stream.h"

#include <algorithm>

#include "base/files/operations/file_operations.h"
#include "platform/windows.h"

namespace plx::downloader {

HttpBase::FileOutStream::~FileOutStream() {
  // The handle goes first: it was opened without sharing deletion, so the file could not be
  // deleted while it is open. `path_` is set only by an Open that succeeded, so a stream that
  // never opened a file deletes none.
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  if (discard_ && !path_.empty()) files::delete_file(path_, 1);
}

bool HttpBase::FileOutStream::Open(const std::wstring& path, bool truncate) {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER zero{};
    // OPEN_ALWAYS starts at offset 0, where the first write would overwrite what a resumed
    // download already holds.
    if (!SetFilePointerEx(handle_, zero, nullptr, FILE_END)) {
      // CloseHandle may change the thread's last error, so the cause is kept across it.
      const DWORD error = GetLastError();
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      SetLastError(error);
    }
  }
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  path_ = path;
  return true;
}

bool HttpBase::FileOutStream::Resize(std::uint32_t size) {
  discard_ = false;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle_, &length)) return false;
  // A longer announcement leaves the length alone: it stays what was written, which is where a resume after
  // a kill starts, and a drive without room for the announcement fails no transfer that fits.
  if (static_cast<std::uint64_t>(length.QuadPart) <= size) return true;
  // A move by zero from the current position changes nothing and reports the position.
  LARGE_INTEGER zero{};
  LARGE_INTEGER noted{};
  if (!SetFilePointerEx(handle_, zero, &noted, FILE_CURRENT)) return false;
  LARGE_INTEGER end{};
  end.QuadPart = size;
  // SetEndOfFile cuts at the file pointer, so the pointer has to move to `size` first.
  if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return false;
  LARGE_INTEGER back{};
  // From position 1000 a cut to 10 goes back to 10, while position 5 stays 5.
  back.QuadPart = std::min<LONGLONG>(noted.QuadPart, size);
  return SetFilePointerEx(handle_, back, nullptr, FILE_BEGIN) != FALSE;
}

bool HttpBase::FileOutStream::Write(const std::uint8_t* bytes, std::uint32_t count) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) return false;
  // Asked before anything is written, so a refused block leaves the file and its position
  // unchanged.
  if (!Admits(static_cast<std::uint64_t>(position.QuadPart), count)) return false;
  DWORD written = 0;
  return WriteFile(handle_, bytes, count, &written, nullptr) && written == count;
}

std::uint32_t HttpBase::FileOutStream::Size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return 0;
  return static_cast<std::uint32_t>(size.QuadPart);
}

}  // namespace plx::downloader
