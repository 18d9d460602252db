#include "packages/files/gen_file.h"

#include <algorithm>
#include <cstring>

namespace plx::mervik {

bool CGenFile::Read(void*, std::uint32_t, std::uint32_t* count) {
  if (count) *count = 0;
  return false;
}

std::uint32_t CGenFile::GetSize() { return size_; }

void CMFile::Attach(std::uint8_t* data, std::uint32_t size) {
  data_ = data;
  size_ = size;
  position_ = 0;
  open_ = true;
}

bool CMFile::Read(void* buffer, std::uint32_t length, std::uint32_t* count) {
  if (count) *count = 0;
  if (!open_ || position_ >= size_) return false;
  const std::uint32_t n = std::min(length, size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  if (count) *count = n;
  return true;
}

bool CMFile::Write(const void* buffer, std::uint32_t length, std::uint32_t* count) {
  if (count) *count = 0;
  if (!open_ || position_ >= size_) return false;
  const std::uint32_t n = std::min(length, size_ - position_);
  std::memcpy(data_ + position_, buffer, n);
  position_ += n;
  if (count) *count = n;
  return true;
}

const std::uint8_t* CMFile::ReadBlock(std::uint32_t length) {
  // Counted in 64 bits: a length near 4 GiB must not wrap back into range.
  if (!open_ || std::uint64_t{position_} + length > size_) return nullptr;
  const std::uint8_t* block = data_ + position_;
  position_ += length;
  return block;
}

std::uint32_t CMFile::Seek(std::int64_t offset, int origin) {
  std::int64_t target = offset;
  if (origin == kSeekCurrent) target += position_;
  if (origin == kSeekEnd) target += size_;
  // Positions past the size are allowed (reads there fail); negative ones and those past 32 bits are not.
  if (target >= 0 && target <= std::int64_t{UINT32_MAX}) position_ = static_cast<std::uint32_t>(target);
  return position_;
}

void CMFile::Close() {
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  open_ = false;
}

}  // namespace plx::mervik
