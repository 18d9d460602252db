// The byte streams every binary form is written to and read from. `out_blob_stream` gathers small writes in
// a 256-byte buffer and hands the collected bytes over as one vector; `in_blob_ref_stream` reads a vector it
// does not own, copying straight out of it.
//
// Reading past the end throws std::runtime_error ("...get_impl: Missing data") and leaves the position where
// it was.
//
// Threading: a stream belongs to the one thread that (de)serialises through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plx::serialization {

using blob = std::vector<std::uint8_t>;

class out_stream_ifc {
 public:
  virtual ~out_stream_ifc() = default;
  virtual void Write(const void* bytes, std::size_t count) = 0;
};

class out_blob_stream final : public out_stream_ifc {
 public:
  void Write(const void* bytes, std::size_t count) override;
  // Everything written so far; the stream is empty afterwards.
  blob TakeBlob();

 private:
  static constexpr std::uint32_t buffer_size = 256;
  std::uint8_t buffer_[buffer_size];
  std::uint32_t used_ = 0;
  blob output_;
};

class in_stream_ifc {
 public:
  virtual ~in_stream_ifc() = default;
  virtual void Read(void* destination, std::size_t count) = 0;
  // Bytes not yet read.
  virtual std::size_t Remaining() const = 0;
  // The size of the whole blob.
  virtual std::size_t Size() const = 0;
};

class in_blob_stream_base : public in_stream_ifc {
 protected:
  void get_impl(const blob& source, void* destination, std::size_t count);
  std::size_t remaining_of(const blob& source) const;

 private:
  std::uint32_t position_ = 0;
};

// `source` must outlive the stream and stay unchanged while it is read.
class in_blob_ref_stream final : public in_blob_stream_base {
 public:
  explicit in_blob_ref_stream(const blob& source) : source_(source) {}
  void Read(void* destination, std::size_t count) override { get_impl(source_, destination, count); }
  std::size_t Remaining() const override { return remaining_of(source_); }
  std::size_t Size() const override { return source_.size(); }

 private:
  const blob& source_;
};

}  // namespace plx::serialization
