// URL decoding of narrow text: "%" and two hexadecimal digits become the byte they give.
//
// Threading: a pure function.
#pragma once

#include <string>
#include <string_view>

namespace plx::net {

// A "%" not followed by two hexadecimal digits stays as it is; a "%" as the very last character throws
// plx::exceptions::error "Invalid Url encoded string." (code -1).
std::string UrlDecode(std::string_view text);

}  // namespace plx::net
