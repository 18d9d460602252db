// Base64 text of bytes with the standard alphabet of RFC 4648 ("A-Z", "a-z", "0-9", "+", "/"), "=" padding,
// no line breaks and no other characters.
//
// The decoder reports bad input only through its result: an empty vector stands for an empty text, a length
// that is not a multiple of four, or a character outside the alphabet (passwords and identities go through it,
// so a damaged text is never turned into different bytes). "=" counts as padding only as the third or fourth
// character of the last group; after an "=" in third place the fourth character is not read.
//
// Thread safety: pure functions; the decoding table is built once per process under a one-time
// initialisation and read-only afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plx::strings {

std::string Base64Encode(const std::uint8_t* first, const std::uint8_t* last);

std::vector<std::uint8_t> Base64Decode(const std::wstring& text);
std::vector<std::uint8_t> Base64Decode(const wchar_t* text, std::size_t count);
// The lenient decoder of texts that may or may not be Base64 (attribution parameters): empty for an empty text
// or a length that is not a multiple of four; otherwise six bits per character, a character outside the
// alphabet giving arbitrary bits, up to the first "=" (the bytes completed before it).
std::vector<std::uint8_t> Base64DecodeLax(const std::wstring& text);

namespace detail {

// Entries for character codes 0 to 123: the position in the alphabet, 255 for every other code. A character of
// the alphabet whose code does not fit raises std::logic_error "Invalid base64 alphabet".
using base64_table = std::array<std::uint8_t, 124>;
base64_table make_base64_table(std::string_view alphabet);

}  // namespace detail

}  // namespace plx::strings
