// The install script of a part description (`PXML`) in the LZMA-alone form: 5 property bytes, a u64
// uncompressed size (its low 32 bits used; 0xFFFFFFFF for unknown), the LZMA stream.
//
// Threading: pure function.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::mervik {

// Decodes the payload in place. False, with the bytes unchanged, when it is shorter than its header, does
// not decode, ends early, or yields another number of bytes than its size field announces.
bool ReadLzmaAlonePayload(std::vector<std::uint8_t>& bytes);

// The LZMA-alone form of a script, with its size announced.
std::vector<std::uint8_t> WriteLzmaAlonePayload(const std::vector<std::uint8_t>& script);

}  // namespace plx::mervik
