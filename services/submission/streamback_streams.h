// The two streams of the streamback requests: BufferStealer keeps a response body in a byte vector the caller
// takes over, SpanStream sends a fixed byte range (of a mapped submit file) as a request body.
//
// Thread safety: one request's transport at a time; the caller reads the vector once the request is done.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "net/http/messages/http_streams.h"

namespace plx::sb {

class BufferStealer : public net::IOutputStream {
 public:
  void SetSizeHint(std::uint64_t size) override {
    // A hint is the server's word only: it reserves a bounded amount, the bytes themselves grow the vector.
    constexpr std::uint64_t kMostReserved = 1 << 20;
    bytes_.reserve(static_cast<std::size_t>(size < kMostReserved ? size : kMostReserved));
  }
  std::uint64_t Write(const void* data, std::uint64_t count) override {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + count);
    return count;
  }
  std::uint64_t Size() override { return bytes_.size(); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The range must outlive the stream.
class SpanStream : public net::IInputStream {
 public:
  SpanStream(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
  std::uint64_t Size() override { return size_; }
  std::uint64_t Read(void* destination, std::uint64_t count) override {
    const std::uint64_t left = size_ - position_;
    const std::uint64_t n = count < left ? count : left;
    if (n) std::memcpy(destination, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  // Lets the transport send the body again from its start.
  std::uint64_t Seek(std::int64_t offset, int origin) override {
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(position_)
                                                            : static_cast<std::int64_t>(size_);
    const std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > size_) return net::k_unknown_size;
    position_ = static_cast<std::uint64_t>(target);
    return position_;
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace plx::sb
