#include "net/download/streams/memory_out_stream.h"

#include <algorithm>
#include <limits>
#include <new>

namespace plx::downloader {

bool HttpBase::MemoryOutStream::Resize(std::uint32_t size) {
  // Resize (0) restarts the stream, as it restarts a file: a second attempt must not append to the first's bytes.
  if (size == 0) bytes_.clear();
  try {
    // An announced length reserves no more than the limit lets arrive.
    bytes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, Limit())));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HttpBase::MemoryOutStream::Write(const std::uint8_t* bytes, std::uint32_t count) {
  if (count > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) return false;
  if (!Admits(bytes_.size(), count)) return false;
  try {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::uint32_t HttpBase::MemoryOutStream::Size() { return static_cast<std::uint32_t>(bytes_.size()); }

void HttpBase::MemoryOutStream::Discard() {
  bytes_.clear();
  bytes_.shrink_to_fit();
}

}  // namespace plx::downloader
