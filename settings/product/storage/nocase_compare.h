// Case-insensitive comparison of two wide texts, as the settings conversion's file-name tests and the
// registry merge use it: the classic locale folds ASCII letters only, any other locale folds through its
// ctype<wchar_t> facet.
//
// Threading: a pure function; safe from any thread.
#pragma once

#include <cstddef>
#include <locale>

namespace plx::nocase {

// Negative, 0 or positive. A length of -1 means NUL-terminated; at most `maxCount` characters are compared.
// A null text throws std::invalid_argument "nocase::compare left nullparam" (or "... right nullparam").
int compare(const wchar_t* left, const wchar_t* right, std::ptrdiff_t leftLength, std::ptrdiff_t rightLength,
            std::size_t maxCount, const std::locale& locale);

}  // namespace plx::nocase
