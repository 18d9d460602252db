/*
 * Builds a new region by running a byte program that mixes literal bytes with copies from an old
 * region. ProgramReader walks the program and refuses to read past its end, while PerformDiff
 * decodes each operation, keeps the old cursor and appends to the output. Operations are still
 * checked once the new region is full, so a bad one after that point fails the call.
 */
#include "packages/diff/copy_program.h"

#include <algorithm>
#include <cstring>

namespace plx::mervik {

namespace {

class ProgramReader {
 public:
  explicit ProgramReader(std::span<const std::uint8_t> program) : program_(program) {}

  bool Varint(std::uint64_t* value) {
    *value = 0;
    // Five groups of 7 bits make at most 35 bits, so neither the shift nor the value can overflow.
    for (int shift = 0; shift < 35; shift += 7) {
      if (at_ >= program_.size()) return false;
      const std::uint8_t byte = program_[at_++];
      *value |= std::uint64_t(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  // The next `length` bytes of the program, or an empty span with false when they are not all there.
  bool Bytes(std::uint64_t length, std::span<const std::uint8_t>* bytes) {
    if (length > program_.size() - at_) return false;
    *bytes = program_.subspan(at_, std::size_t(length));
    at_ += std::size_t(length);
    return true;
  }

 private:
  std::span<const std::uint8_t> program_;
  std::size_t at_ = 0;
};

}  // namespace

bool CDiffR::PerformDiff(std::span<const std::uint8_t> program, std::span<const std::uint8_t> old_region,
                         std::span<std::uint8_t> new_region) {
  ProgramReader reader(program);
  std::uint64_t cursor = 0;
  std::size_t out = 0;
  auto emit = [&](const std::uint8_t* bytes, std::uint64_t length) {
    const std::size_t room = new_region.size() - out;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(length, room));
    if (n > 0) std::memcpy(new_region.data() + out, bytes, n);
    out += n;
  };
  for (;;) {
    std::uint64_t v = 0;
    if (!reader.Varint(&v)) return false;
    if (v == 0) return true;
    const std::uint64_t length = v >> 2;
    // v = 22 gives length 5 and operation 2.
    const unsigned operation = unsigned(v & 3);
    if (operation == 0) {
      std::span<const std::uint8_t> bytes;
      if (!reader.Bytes(length, &bytes)) return false;
      emit(bytes.data(), length);
      continue;
    }
    if (operation != 3) {
      std::uint64_t d = 0;
      if (!reader.Varint(&d)) return false;
      if (operation == 1) {
        cursor += d;  // below 2^36: the copy that follows fails past the old region
      } else {
        if (d > cursor) return false;
        cursor -= d;
      }
    }
    // The cursor is tested first so that the subtraction cannot wrap. A zero length passes and
    // merely moves the cursor.
    if (cursor > old_region.size() || length > old_region.size() - cursor) return false;
    emit(old_region.data() + cursor, length);
    cursor += length;
  }
}

}  // namespace plx::mervik
