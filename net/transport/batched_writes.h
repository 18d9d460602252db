// Fewer, larger writes into an output stream: the pieces a transport hands over (libcurl delivers at most
// 16 KiB at a time, whatever its receive buffer) are collected and written on in runs of up to `capacity`
// bytes, so that a file sink pays its per-write cost (system calls, checks of the machine's file layer) once
// per run. Every stream call that reads or moves the stream's length must follow a Flush.
//
// Threading: one transfer at a time, on its thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/transport/http_base.h"

namespace plx::downloader {

class BatchedWrites {
 public:
  static constexpr std::size_t k_capacity = std::size_t{1} << 20;

  explicit BatchedWrites(std::size_t capacity = k_capacity) : capacity_(capacity) {}

  // The stream written into (none: everything is taken and dropped); what is held is dropped.
  void Reset(HttpBase::OutStream* out);
  // Takes `count` bytes; false when a write into the stream failed (what was held is then lost).
  bool Add(const std::uint8_t* bytes, std::size_t count);
  // Writes what is held; false when the stream refused it.
  bool Flush();
  std::size_t held() const { return held_.size(); }

 private:
  bool WriteOn(const std::uint8_t* bytes, std::size_t count);

  std::size_t capacity_;
  HttpBase::OutStream* out_ = nullptr;
  std::vector<std::uint8_t> held_;
};

}  // namespace plx::downloader
