// The body streams of the HTTP client: a request body is read from an IInputStream, a response body is written
// to an IOutputStream. Sizes and counts are unsigned 64-bit; all bits set means unknown (or, from Seek, not
// seekable). SimpleBufInputStream is a request body held in memory.
//
// Threading: a stream is used by one request at a time; the handler reads or writes it on the task's thread.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::net {

inline constexpr std::uint64_t k_unknown_size = ~std::uint64_t{0};

class IInputStream {
 public:
  virtual ~IInputStream() = default;
  // The total number of bytes, or k_unknown_size (the body then goes chunked).
  virtual std::uint64_t Size() = 0;
  // Copies at most `count` bytes; 0 at the end.
  virtual std::uint64_t Read(void* destination, std::uint64_t count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 from the end; the new position, or
  // k_unknown_size when the stream cannot seek.
  virtual std::uint64_t Seek(std::int64_t offset, int origin);
};

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  // The expected body size, from the response's Content-Length.
  virtual void SetSizeHint(std::uint64_t size);
  // Appends `count` bytes; the number taken.
  virtual std::uint64_t Write(const void* data, std::uint64_t count) = 0;
  // The bytes held so far, or k_unknown_size.
  virtual std::uint64_t Size() = 0;
};

class SimpleBufInputStream : public IInputStream {
 public:
  explicit SimpleBufInputStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::uint64_t Read(void* destination, std::uint64_t count) override;
  // An origin other than 0, 1, 2 throws; a target outside 0..length throws and leaves the position at the end.
  std::uint64_t Seek(std::int64_t offset, int origin) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// A response body collected into memory.
class MemoryOutputStream : public IOutputStream {
 public:
  void SetSizeHint(std::uint64_t size) override;
  std::uint64_t Write(const void* data, std::uint64_t count) override;
  std::uint64_t Size() override { return bytes_.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace plx::net
