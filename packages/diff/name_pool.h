// Name pools, the regions that a pool record merges: entries of a one- or two-byte code and text bytes
// (0x20 to 0x7F; every other byte is a code byte), strings of at most 200 characters. Code 0x00: the text
// alone; 0x01 to 0x0F (d): the previous string with its last character increased by d, then the text;
// 0x80 to 0xFF: the string rebuilt up to 1 to 128 bytes back, then the text; L (0x80 to 0xFF) followed by
// H (0x10 to 0x1F): the string rebuilt up to H's position + (H & 0x0F) * 128 + (L & 0x7F) - 2049. A pool
// whose first byte is a text byte is empty; an entry with an empty string ends it.
//
// The reader walks a pool once, keeping only the last 4096 positions it may be sent back to; the writer
// encodes strings after one another as the merge writes them. A pool that cannot be decoded, and a merge
// whose output passes its capacity, throw `namepool_damaged`.
//
// Threading: readers and writers belong to one thread; the bytes a reader walks must stay alive.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace plx::mervik {

inline constexpr std::size_t kMaxPoolString = 200;

class namepool_damaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NamePoolReader {
 public:
  explicit NamePoolReader(std::span<const std::uint8_t> pool);

  // The next entry's string; false at the end of the pool.
  bool Next(std::string* text);

 private:
  static constexpr std::size_t kWindow = 4096;  // a power of two beyond the 2049 bytes a code reaches back
  struct Position {
    std::uint32_t entry = 0;
    std::uint8_t length = 0;  // of the string rebuilt up to this position
  };

  std::string RebuiltUpTo(std::int64_t position, std::int64_t from) const;
  void Mark(std::size_t position, std::uint8_t length);

  std::span<const std::uint8_t> pool_;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::uint32_t entry_ = 0;  // the number of the entry being read
  std::array<Position, kWindow> positions_{};
  std::vector<std::string> strings_;
};

class NamePoolWriter {
 public:
  explicit NamePoolWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Appends the entry of `text` after the one written before (none at first).
  void Write(const std::string& text);

 private:
  struct Near {
    std::int64_t near = 0;
    std::int64_t far = 0;
  };
  void Append(const std::string& text, std::size_t from);

  std::vector<std::uint8_t>& out_;
  std::string previous_;
  std::array<Near, kMaxPoolString + 1> table_{};
};

// The pool step's merge: the old pool without the entries whose indices `replaced` lists (u32 little-endian,
// ascending), merged in order with the diff pool; equal strings keep the old one first. Output beyond
// `capacity` bytes throws namepool_damaged.
std::vector<std::uint8_t> MergeNamePools(std::span<const std::uint8_t> old_pool, std::span<const std::uint8_t> diff_pool,
                                         std::span<const std::uint8_t> replaced, std::size_t capacity);

// Unsigned bytes up to the first difference, the end of a string lowest.
int ComparePoolStrings(const std::string& a, const std::string& b);

}  // namespace plx::mervik
