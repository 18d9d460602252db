// Fewer, larger writes into an output stream (see batched_writes.h).
#include "net/transport/batched_writes.h"

namespace plx::downloader {

void BatchedWrites::Reset(HttpBase::OutStream* out) {
  out_ = out;
  held_.clear();
}

bool BatchedWrites::WriteOn(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  return count <= 0xFFFFFFFFu && out_->Write(bytes, static_cast<std::uint32_t>(count));
}

bool BatchedWrites::Add(const std::uint8_t* bytes, std::size_t count) {
  if (!out_) return true;
  if (held_.size() + count > capacity_) {
    if (!Flush()) return false;
    // A piece as large as a run goes on as it is, without a copy.
    if (count >= capacity_) return WriteOn(bytes, count);
  }
  if (held_.capacity() < capacity_) held_.reserve(capacity_);
  held_.insert(held_.end(), bytes, bytes + count);
  return true;
}

bool BatchedWrites::Flush() {
  if (!out_ || held_.empty()) return true;
  const bool ok = WriteOn(held_.data(), held_.size());
  held_.clear();
  return ok;
}

}  // namespace plx::downloader
