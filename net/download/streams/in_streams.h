// The bodies of uploads: bytes held in memory, or a file read from its current position. A stream is read
// once, from its start to its end, by the transfer that sends it.
//
// Threading: one transfer reads at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport/http_base.h"
#include "platform/base/types.h"

namespace plx::downloader {

class HttpBase::MemoryInStream : public HttpBase::InStream {
 public:
  explicit MemoryInStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) override;
  std::uint32_t Size() override { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::uint32_t position_ = 0;
  std::vector<std::uint8_t> bytes_;
};

class HttpBase::FileInStream : public HttpBase::InStream {
 public:
  // Takes over the open handle (INVALID_HANDLE_VALUE: a stream that reads nothing).
  explicit FileInStream(HANDLE file) : file_(file) {}
  ~FileInStream() override;
  FileInStream(const FileInStream&) = delete;
  FileInStream& operator=(const FileInStream&) = delete;
  bool Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) override;
  // The file's size (low 32 bits), 0 when it cannot be had.
  std::uint32_t Size() override;

 private:
  HANDLE file_;
};

}  // namespace plx::downloader
