// The executable decode filter: executables stored in packages as "DIFFPE" or "DIFFPE2" entries hold a
// transformed PE image (x86, x64, IA-64, and with option 0x40000 ARM and ARM64) whose addresses, branch
// targets, displacements and table columns are small differences from predicted values. The filter restores
// the image in place, byte for byte, given the option bits the packer used (0x3FF8 for "DIFFPE", the entry's
// `TEFL` value for "DIFFPE2"; only bits 0 to 21 count).
//
// Threading: no state between calls; a call owns the bytes it is given.
#pragma once

#include <cstdint>

namespace plx::mervik {

inline constexpr int kDecodeRefused = 0;
inline constexpr int kDecodeDone = 1;
inline constexpr int kDecodeFault = -1;

// 1 when decoded, 0 when the image is refused (nothing changed), -1 when inconsistent tables led outside the
// buffer (the bytes are then partly decoded). `options` comes back without the bits that a step dropped.
int DecodePeImage(std::uint32_t size, std::uint8_t* image, std::uint32_t& options);

// Options 0: the entry is not transformed and nothing happens. Otherwise decodes the image in place and
// throws plx::exceptions::error 13 "Unable to decode the executable file!" when that does not succeed.
void FilterExecutable(std::uint32_t options, std::uint8_t* image, std::uint32_t size);

}  // namespace plx::mervik
