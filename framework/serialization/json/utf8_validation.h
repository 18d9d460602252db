// Strict UTF-8 validation of JSON text and strings: shortest forms only, no surrogates, nothing above
// U+10FFFF. JSON read from other processes is checked with it instead of having bad bytes replaced silently.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plx::serialization::detail {

// The offset of the first byte that does not start a valid sequence; npos when the text is valid.
std::size_t first_invalid_utf8(std::string_view text);

// The bytes for an error text: printable ASCII as it is, every other byte as \xNN.
std::string printable_bytes(std::string_view bytes);

}  // namespace plx::serialization::detail
