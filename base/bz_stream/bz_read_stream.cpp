#include "base/bz_stream/bz_read_stream.h"

#include <bzlib.h>

#include <new>

namespace plx::root {

struct CBzReadStream::state {
  bz_stream stream{};
  CGenericFile* file = nullptr;
  char input[input_piece];
  bool input_done = false;
  int status = status_more;
};

CBzReadStream::CBzReadStream() = default;

CBzReadStream::~CBzReadStream() { Close(); }

bool CBzReadStream::Open(CGenericFile* file) {
  if (state_ || !file) return false;
  std::unique_ptr<state> fresh(new (std::nothrow) state);
  if (!fresh) return false;
  if (BZ2_bzDecompressInit(&fresh->stream, 0, 0) != BZ_OK) return false;
  fresh->file = file;
  state_ = std::move(fresh);
  return true;
}

int CBzReadStream::Read(void* buffer, DWORD length, DWORD* count) {
  *count = 0;
  if (!state_) return BZ_SEQUENCE_ERROR;
  state& s = *state_;
  if (s.status != status_more || length == 0) return s.status;
  s.stream.next_out = static_cast<char*>(buffer);
  s.stream.avail_out = length;
  while (s.stream.avail_out > 0) {
    if (s.stream.avail_in == 0 && !s.input_done) {
      DWORD got = input_piece;
      s.file->Read(s.input, &got);
      if (got == 0) s.input_done = true;
      s.stream.next_in = s.input;
      s.stream.avail_in = got;
    }
    const unsigned before = s.stream.avail_out;
    const int result = BZ2_bzDecompress(&s.stream);
    if (result == BZ_STREAM_END) {
      s.status = status_end;
      break;
    }
    if (result != BZ_OK) {
      s.status = result;
      break;
    }
    // No input left and nothing more came out: the stream was cut short.
    if (s.input_done && s.stream.avail_in == 0 && s.stream.avail_out == before) {
      s.status = BZ_UNEXPECTED_EOF;
      break;
    }
  }
  *count = length - s.stream.avail_out;
  return s.status;
}

void CBzReadStream::Close() {
  if (!state_) return;
  BZ2_bzDecompressEnd(&state_->stream);
  state_.reset();
}

}  // namespace plx::root
