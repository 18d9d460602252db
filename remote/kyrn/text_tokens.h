// The token replacement of the Kyrn library's URLs and file locations.
//
// Threading: pure function.
#pragma once

#include <string>

namespace plx::kyrn {

// `text` with every occurrence of `token` (case-sensitive) replaced by `value`, scanning left to right and
// going on after each inserted value; unchanged for an empty token.
std::wstring ReplaceEveryToken(std::wstring text, const std::wstring& token, const std::wstring& value);

}  // namespace plx::kyrn
