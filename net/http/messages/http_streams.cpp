#include "net/http/messages/http_streams.h"

#include <algorithm>
#include <cstring>

#include "framework/exceptions/exceptions.h"

namespace plx::net {

std::uint64_t IInputStream::Seek(std::int64_t, int) { return k_unknown_size; }

void IOutputStream::SetSizeHint(std::uint64_t) {}

std::uint64_t SimpleBufInputStream::Read(void* destination, std::uint64_t count) {
  const std::uint64_t n = std::min<std::uint64_t>(count, bytes_.size() - position_);
  if (n != 0) std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::uint64_t SimpleBufInputStream::Seek(std::int64_t offset, int origin) {
  const auto length = static_cast<std::int64_t>(bytes_.size());
  std::int64_t target = 0;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<std::int64_t>(position_) + offset; break;
    case 2: target = length + offset; break;
    default: throw exceptions::error(-1, "plx::net::SimpleBufInputStream::Seek: Unknown seek method value");
  }
  if (target < 0 || target > length) {
    position_ = bytes_.size();
    throw exceptions::error(-1, "plx::net::SimpleBufInputStream::Seek: Invalid seek");
  }
  position_ = static_cast<std::uint64_t>(target);
  return position_;
}

void MemoryOutputStream::SetSizeHint(std::uint64_t size) {
  // A hint is outside input: it reserves only a bounded amount, the data itself grows the buffer.
  constexpr std::uint64_t k_reserve_limit = 64ull << 20;
  bytes_.reserve(static_cast<std::size_t>(std::min(size, k_reserve_limit)));
}

std::uint64_t MemoryOutputStream::Write(const void* data, std::uint64_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
  return count;
}

}  // namespace plx::net
