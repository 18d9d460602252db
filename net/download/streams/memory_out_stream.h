// A download sink into memory: the bytes of one transfer, appended in order, held in a byte vector that the
// taker reads once the transfer is done.
//
// Threading: one transfer writes; read the bytes after it has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport/http_base.h"

namespace plx::downloader {

class HttpBase::MemoryOutStream : public HttpBase::OutStream {
 public:
  // Reserves room for at least `size` bytes and keeps what is held, except that 0 empties the stream (a new
  // start); false when memory runs out.
  bool Resize(std::uint32_t size) override;
  // False, with the content unchanged, when memory runs out or the content would grow past what Size can
  // tell.
  bool Write(const std::uint8_t* bytes, std::uint32_t count) override;
  std::uint32_t Size() override;
  // Drops the content at once.
  void Discard() override;

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace plx::downloader
