// Copy/insert programs (`CDiffR`): a new region written from an old region by a sequence of operations, each
// a base-128 varint v (7 bits a byte, lowest group first, at most 5 bytes); v = 0 ends the program, else
// length = v >> 2 and v & 3 chooses: 0 insert the next length bytes of the program, 1 move the old cursor
// forward by a varint d and copy, 2 move it back by d and copy, 3 copy at the cursor. The cursor starts at
// the old region's start and advances over each copy; output is written in order and cut at the new
// region's end.
//
// Threading: stateless.
#pragma once

#include <cstdint>
#include <span>

namespace plx::mervik {

class CDiffR {
 public:
  // False when an operation's block lies outside the old region or the program, a varint is longer than 5
  // bytes, or the program ends without its end operation.
  static bool PerformDiff(std::span<const std::uint8_t> program, std::span<const std::uint8_t> old_region,
                          std::span<std::uint8_t> new_region);
};

}  // namespace plx::mervik
