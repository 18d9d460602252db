// The body streams of one remote-configuration request: the request body read from a copy held in memory
// (each read takes bytes off its front, so a stream is read once), and the answer's body collected in memory.
//
// Threading: one request at a time, on its transport's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "net/http/messages/http_streams.h"

namespace plx::corvilsync {

class BufferInputStream final : public net::IInputStream {
 public:
  explicit BufferInputStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::uint64_t Read(void* destination, std::uint64_t count) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

class BufferOutputStream final : public net::IOutputStream {
 public:
  std::uint64_t Write(const void* data, std::uint64_t count) override;
  std::uint64_t Size() override { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace plx::corvilsync
