// The request's body streams (see buffer_streams.h).
#include "remote/corvil/transport/buffer_streams.h"

#include <algorithm>
#include <cstring>

namespace plx::corvilsync {

std::uint64_t BufferInputStream::Read(void* destination, std::uint64_t count) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size()));
  if (n == 0) return 0;
  std::memcpy(destination, bytes_.data(), n);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::uint64_t BufferOutputStream::Write(const void* data, std::uint64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  return count;
}

}  // namespace plx::corvilsync
