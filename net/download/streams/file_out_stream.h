// The file sink of downloads: the bytes of one transfer written into a file opened for reading and writing
// (sharing reading), appended at its end, so that a resumed download continues what the file holds. A
// discarded stream deletes its file when it is released, unless a later Resize withdrew the discard.
//
// Threading: one transfer writes at a time; release it on any thread once the transfer is done.
#pragma once

#include <cstdint>
#include <string>

#include "net/transport/http_base.h"
#include "platform/base/types.h"

namespace plx::downloader {

class HttpBase::FileOutStream : public HttpBase::OutStream {
 public:
  FileOutStream() = default;
  ~FileOutStream() override;
  FileOutStream(const FileOutStream&) = delete;
  FileOutStream& operator=(const FileOutStream&) = delete;

  // Opens (creating) the file, emptied when `truncate` is set; the write position is its end. False, with the
  // cause in the thread's last error, when it cannot be opened.
  bool Open(const std::wstring& path, bool truncate);
  // Ends the file at `size` bytes when it is longer (the position moves back when it lay beyond); a longer
  // `size` changes nothing. Withdraws a discard.
  bool Resize(std::uint32_t size) override;
  // True only when every byte was written and the file stays within the limit.
  bool Write(const std::uint8_t* bytes, std::uint32_t count) override;
  // The file's size from the system (low 32 bits), 0 when it cannot be had.
  std::uint32_t Size() override;
  void Discard() override { discard_ = true; }
  // The open file (invalid when closed), for reading back what was written.
  HANDLE handle() const { return handle_; }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool discard_ = false;
};

}  // namespace plx::downloader
