// Percent-encoding of narrow text for URLs: UrlEncode keeps letters, digits and "-._~" and writes every other
// byte as "%" and two upper-case hexadecimal digits; UrlDecode turns "%" and two hexadecimal digits (either
// case) back into the byte they give.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plx::net {

std::string UrlEncode(const void* bytes, std::size_t length);
inline std::string UrlEncode(std::string_view text) { return UrlEncode(text.data(), text.size()); }

// A "%" not followed by two hexadecimal digits stays as it is; a "%" as the very last character throws
// plx::exceptions::error "Invalid Url encoded string." (code -1). A "+" stays a "+".
std::string UrlDecode(std::string_view text);

}  // namespace plx::net
