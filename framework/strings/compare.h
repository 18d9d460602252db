// Case-insensitive comparison of narrow texts under a locale.
//
// Thread safety: pure function; safe from any thread (the locale is only read).
#pragma once

#include <cstddef>
#include <locale>

namespace plx::strings {

// -1, 0 or 1. The classic locale folds only 'A'-'Z'; any other locale folds through its ctype facet. Bytes
// compare as signed 8-bit values; with equal common parts the shorter text is the smaller.
int CompareNoCase(const std::locale& locale, const char* first, std::size_t first_length, const char* second,
                  std::size_t second_length);

}  // namespace plx::strings
