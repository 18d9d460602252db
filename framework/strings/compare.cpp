#include "framework/strings/compare.h"

#include <algorithm>

namespace plx::strings {

int CompareNoCase(const std::locale& locale, const char* first, std::size_t first_length, const char* second,
                  std::size_t second_length) {
  const std::size_t common = std::min(first_length, second_length);
  const bool classic = locale == std::locale::classic();
  const auto& ctype = std::use_facet<std::ctype<char>>(locale);
  auto fold = [&](char c) -> signed char {
    if (classic) return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return static_cast<signed char>(ctype.tolower(c));
  };
  for (std::size_t i = 0; i < common; ++i) {
    const signed char a = fold(first[i]);
    const signed char b = fold(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (first_length == second_length) return 0;
  return first_length < second_length ? -1 : 1;
}

}  // namespace plx::strings
