#include "settings/product/storage/nocase_compare.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace plx::nocase {

namespace {

// What the runtime's _wcsnicmp does under the "C" locale: only A-Z fold.
wchar_t ascii_lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

template <class Lower>
int compare_chars(const wchar_t* left, const wchar_t* right, std::size_t count, Lower lower) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto a = static_cast<std::make_unsigned_t<wchar_t>>(lower(left[i]));
    const auto b = static_cast<std::make_unsigned_t<wchar_t>>(lower(right[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace

int compare(const wchar_t* left, const wchar_t* right, std::ptrdiff_t leftLength, std::ptrdiff_t rightLength,
            std::size_t maxCount, const std::locale& locale) {
  if (!left) throw std::invalid_argument("nocase::compare left nullparam");
  if (!right) throw std::invalid_argument("nocase::compare right nullparam");
  const std::size_t left_size = leftLength == -1 ? std::wcslen(left) : static_cast<std::size_t>(leftLength);
  const std::size_t right_size = rightLength == -1 ? std::wcslen(right) : static_cast<std::size_t>(rightLength);
  const std::size_t n = std::min({left_size, right_size, maxCount});
  int result = 0;
  if (locale == std::locale::classic()) {
    result = compare_chars(left, right, n, ascii_lower);
  } else {
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(locale);
    result = compare_chars(left, right, n, [&facet](wchar_t c) { return facet.tolower(c); });
  }
  if (result == 0 && std::min(left_size, right_size) < maxCount && left_size != right_size) {
    return left_size < right_size ? -1 : 1;
  }
  return result;
}

}  // namespace plx::nocase
