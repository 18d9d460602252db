// Whole reads and writes on a descriptor, for the bare-socket references of the benchmarks and their partner
// processes.
//
// Threading: plain functions.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plx::bench {

// False when the descriptor ends or fails first.
inline bool read_exact(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool write_exact(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One length-prefixed message out and its echo back into `answer` (sized to fit).
inline bool exchange(int fd, const std::vector<unsigned char>& message, std::vector<unsigned char>& answer) {
  std::uint32_t size = static_cast<std::uint32_t>(message.size());
  if (!write_exact(fd, &size, sizeof(size)) || !write_exact(fd, message.data(), size) ||
      !read_exact(fd, &size, sizeof(size))) {
    return false;
  }
  answer.resize(size);
  return read_exact(fd, answer.data(), size);
}

// Echoes length-prefixed messages until the descriptor ends.
inline void serve_echo(int fd) {
  std::vector<char> buffer;
  for (;;) {
    std::uint32_t size = 0;
    if (!read_exact(fd, &size, sizeof(size))) return;
    buffer.resize(size);
    if (!read_exact(fd, buffer.data(), size) || !write_exact(fd, &size, sizeof(size)) ||
        !write_exact(fd, buffer.data(), size)) {
      return;
    }
  }
}

}  // namespace plx::bench
