// The hexadecimal text of signature blocks: two digits per byte, either case on reading, upper case on
// writing.
//
// Pure functions; no threading concerns.
#pragma once

#include <cstdint>
#include <string>

namespace plx::root {

bool is_hex_text(const std::uint8_t* text, std::uint32_t length);
// Decodes `count` bytes from 2 x `count` digits; false (and `out` partly written) at a non-digit.
bool decode_hex(const std::uint8_t* text, std::uint32_t count, std::uint8_t* out);
std::string encode_hex(const std::uint8_t* bytes, std::uint32_t count);

}  // namespace plx::root
