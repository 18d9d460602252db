/*
 * Hands an upload's body out in chunks, from a byte vector or an open file, each Read going on
 * where the last one stopped. A false answer ends the body, and for a file it covers the end, a
 * failed read and an invalid handle alike.
 */
#include "net/download/streams/in_streams.h"

#include <algorithm>

#include "platform/files/files.h"
#include "platform/objects/handles.h"

namespace plx::downloader {

bool HttpBase::MemoryInStream::Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) {
  // `position_` grows only by what was handed out, so the unsigned difference cannot wrap.
  const std::uint32_t count = std::min<std::uint32_t>(maximum, Size() - position_);
  if (count == 0) return false;
  chunk.assign(bytes_.begin() + position_, bytes_.begin() + position_ + count);
  position_ += count;
  return true;
}

HttpBase::FileInStream::~FileInStream() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool HttpBase::FileInStream::Read(std::vector<std::uint8_t>& chunk, std::uint32_t maximum) {
  chunk.resize(maximum);
  DWORD got = 0;
  if (file_ == INVALID_HANDLE_VALUE || !ReadFile(file_, chunk.data(), maximum, &got, nullptr) || got == 0) {
    chunk.clear();
    return false;
  }
  chunk.resize(got);
  return true;
}

std::uint32_t HttpBase::FileInStream::Size() {
  LARGE_INTEGER size{};
  if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) return 0;
  return static_cast<std::uint32_t>(size.QuadPart);
}

}  // namespace plx::downloader
