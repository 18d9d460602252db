// Which built-in keys the check tries for a signature, in order, by the kind, the text mode, the extra-key
// bits of the flag word and whether a paired text block was found.
//
// Pure functions; no threading concerns.
#pragma once

#include <cstdint>

namespace plx::root {

struct key_plan {
  int keys[16];
  int count;
  // The extra-key bits that applied to the kind; they do not count as the flag word's own bits afterwards.
  std::uint32_t extra_bits_tried;
};

key_plan keys_to_try(int kind, std::uint32_t flags, bool paired);

}  // namespace plx::root
