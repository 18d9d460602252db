// The downloader transport base. So far it holds only the sink a download writes into (OutStream, shared by
// its users); the transports themselves are not built yet. Concrete streams belong to their users.
//
// Threading: a stream is written by the one transfer it is handed to; nothing in it is synchronised.
#pragma once

#include <cstdint>

namespace plx::downloader {

class HttpBase {
 public:
  class OutStream {
   public:
    virtual ~OutStream() = default;
    // Announces the final length: a stream with a length of its own becomes exactly that long, a memory
    // stream only reserves room. False when that is not possible.
    virtual bool Resize(std::uint32_t size) = 0;
    // Appends at the write position; true only when every byte was taken.
    virtual bool Write(const std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual std::uint32_t Size() = 0;
    // The content is unwanted.
    virtual void Discard() = 0;
  };

  class MemoryOutStream;  // net/download/memory_out_stream.h
};

}  // namespace plx::downloader
