/*
 * Collects written bytes through a fixed buffer and reads them back by a position that moves only
 * after a successful copy. Bytes in output_ precede those in buffer_, so the buffer is flushed
 * before anything is appended behind it or the result is taken.
 */
#include "framework/serialization/binary/blob_streams.h"

#include <cstring>
#include <stdexcept>

namespace plx::serialization {

void out_blob_stream::Write(const void* bytes, std::size_t count) {
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  if (count <= buffer_size - used_) {
    if (count != 0) std::memcpy(buffer_ + used_, data, count);
    used_ += static_cast<std::uint32_t>(count);
    return;
  }
  // With 250 bytes held, a write of 10 exceeds the 6 free, so the 250 go out first and the 10
  // start the buffer anew.
  output_.insert(output_.end(), buffer_, buffer_ + used_);
  used_ = 0;
  if (count > buffer_size) {
    output_.insert(output_.end(), data, data + count);
  } else {
    std::memcpy(buffer_, data, count);
    used_ = static_cast<std::uint32_t>(count);
  }
}

blob out_blob_stream::TakeBlob() {
  output_.insert(output_.end(), buffer_, buffer_ + used_);
  used_ = 0;
  blob result = std::move(output_);
  // A moved-from vector has unspecified contents; clearing it makes the stream reusable.
  output_.clear();
  return result;
}

void in_blob_stream_base::get_impl(const blob& source, void* destination, std::size_t count) {
  // Compared as what is left, so that no sum of position and count can wrap.
  if (count > remaining_of(source))
    throw std::runtime_error("plx::serialization::in_blob_stream_base::get_impl: Missing data");
  if (count != 0) std::memcpy(destination, source.data() + position_, count);
  position_ += static_cast<std::uint32_t>(count);
}

std::size_t in_blob_stream_base::remaining_of(const blob& source) const {
  return position_ < source.size() ? source.size() - position_ : 0;
}

}  // namespace plx::serialization
