// A bzip2 read stream over a generic file object: reads hand out decompressed bytes and take the compressed
// input from the file, at its position, in 5,000-byte pieces. A status tells how the stream stands after a
// read: 0 while data remains, 4 (BZ_STREAM_END) once the bzip2 stream has ended, a negative bzip2 error
// otherwise (-7, BZ_UNEXPECTED_EOF, when the file ends before the stream does). Nothing is thrown.
//
// Thread safety: a stream and its file object belong to one thread at a time.
#pragma once

#include <memory>

#include "base/generic_file/generic_file.h"
#include "platform/base/types.h"

namespace plx::root {

class CBzReadStream {
 public:
  static constexpr int status_more = 0;
  static constexpr int status_end = 4;
  static constexpr DWORD input_piece = 5000;

  CBzReadStream();
  ~CBzReadStream();
  CBzReadStream(const CBzReadStream&) = delete;
  CBzReadStream& operator=(const CBzReadStream&) = delete;

  // Starts decompressing what `file` holds from its position on; false when the state cannot be allocated
  // (or the stream is already open). The file must outlive the stream.
  bool Open(CGenericFile* file);
  // Up to `length` decompressed bytes into `buffer`; `*count` tells how many. Returns the status.
  int Read(void* buffer, DWORD length, DWORD* count);
  void Close();
  bool IsOpen() const { return state_ != nullptr; }

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace plx::root
