// A digest value: the bytes of one hash result, whose length is fixed when the value is made (zero-filled).
// A digest of length 0 counts as "not initialized". Immutable length; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plx::root {

class digest {
 public:
  explicit digest(std::size_t size = 0) : bytes_(size, 0) {}
  virtual ~digest() = default;
  digest(const digest&) = default;
  digest& operator=(const digest&) = default;

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Lower-case hexadecimal, two characters per byte; defined with the digest text conversions.
  std::string to_string() const;

  friend bool operator==(const digest& a, const digest& b) { return a.bytes_ == b.bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace plx::root
