// The block tree of a version resource (VS_VERSIONINFO) as it lies in memory: blocks of {length, value
// length, type, key, value, children}, little-endian, with UTF-16 keys and text values, each part starting at
// a 4-byte boundary. Every length is checked against the bytes given, so a damaged tree ends the walk early
// instead of reading outside them.
//
// Pure functions over caller-owned bytes; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plx::module_identity {

// Keys compare case-insensitively (Windows' upper-casing of each UTF-16 unit).
bool keys_equal(std::u16string_view a, std::u16string_view b);
// Whether `text` begins with `prefix`, compared as keys are.
bool starts_with_key(std::u16string_view text, std::u16string_view prefix);

// Looks through every string table under "StringFileInfo" of the root block for a string whose key equals
// `key`. True with the value (its UTF-16 units up to the terminator, pointing into `data`) when found. `data`
// must be 2-byte aligned.
bool find_version_string(const std::uint8_t* data, std::size_t size, std::u16string_view key,
                         std::u16string_view& value);

}  // namespace plx::module_identity
