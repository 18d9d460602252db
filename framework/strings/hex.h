// Bytes as hexadecimal text: two digits per byte, high four bits first, with an optional separator between
// bytes (none after the last).
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plx::strings {

std::string BytesToHex(const std::uint8_t* bytes, std::size_t size, bool lower_case, std::string_view separator);
std::wstring BytesToHexW(const std::uint8_t* bytes, std::size_t size, bool lower_case,
                         std::wstring_view separator);
// Lower case, no separator.
std::wstring BytesToHexStringW(const std::vector<std::uint8_t>& bytes);
// Two digits of either case per byte, no separators; false (and `out` empty) for an odd length or any other
// character.
bool HexStringToBytes(std::wstring_view text, std::vector<std::uint8_t>& out);
bool HexStringToBytes(std::string_view text, std::vector<std::uint8_t>& out);
// Exactly out.size() bytes: false, `out` as it was, for a text of any other length or with any other
// character.
bool HexStringToBytes(std::string_view text, std::span<std::uint8_t> out);

// Two digits of either case per byte, a separator of `separator_length` characters (never looked at) between
// bytes. Empty for an empty text and for a length that is no whole number of fields; a character that is no
// digit in a digit place throws std::invalid_argument "invalid hex_char_value<wchar_t>".
std::vector<std::uint8_t> HexToBytesW(std::wstring_view text, std::size_t separator_length);

}  // namespace plx::strings
