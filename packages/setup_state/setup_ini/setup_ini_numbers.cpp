#include "packages/setup_state/setup_ini/setup_ini_numbers.h"

#include <cwctype>
#include <limits>

#include "base/ini/ini_section.h"
#include "platform/base/errors.h"

namespace plx::mervik::detail {

namespace {

[[noreturn]] void damaged(std::wstring_view what, std::wstring_view text) {
  throw damaged_setup_ini{std::wstring(what) + L" '" + std::wstring(text) + L"'"};
}

// Leading blanks, an optional sign (only where `signed_allowed`), then at least one digit of the base.
bool parse(const std::wstring& text, int base, bool signed_allowed, long double limit_low, long double limit_high,
           std::int64_t& out) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
    if (text[i] == L'-' && !signed_allowed) return false;
    negative = text[i] == L'-';
    ++i;
  }
  const std::size_t first_digit = i;
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    int digit = -1;
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0 || digit >= base) break;
    if (value > (std::numeric_limits<unsigned long long>::max() - digit) / base) return false;
    value = value * base + digit;
  }
  if (i == first_digit) return false;
  const long double signed_value = negative ? -static_cast<long double>(value) : static_cast<long double>(value);
  if (signed_value < limit_low || signed_value > limit_high) return false;
  out = static_cast<std::int64_t>(negative ? 0ULL - value : value);
  return true;
}

}  // namespace

std::int32_t strict_int(const ini::ini_section& section, std::wstring_view key, std::int32_t fallback) {
  const std::int32_t value = section.get_int(key, fallback);
  if (GetLastError() == ERROR_INVALID_DATATYPE) damaged(key, section.get_string(key, {}));
  return value;
}

std::int64_t strict_int64(const ini::ini_section& section, std::wstring_view key, std::int64_t fallback) {
  const std::int64_t value = section.get_int64(key, fallback);
  if (GetLastError() == ERROR_INVALID_DATATYPE) damaged(key, section.get_string(key, {}));
  return value;
}

std::uint32_t strict_uint32(const std::wstring& text, int base) {
  std::int64_t value = 0;
  if (!parse(text, base, false, 0, std::numeric_limits<std::uint32_t>::max(), value)) damaged(L"number", text);
  return static_cast<std::uint32_t>(value);
}

std::int32_t strict_int32_text(const std::wstring& text) {
  std::int64_t value = 0;
  if (!parse(text, 10, true, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
             value)) {
    damaged(L"number", text);
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t strict_int64_text(const std::wstring& text) {
  std::int64_t value = 0;
  if (!parse(text, 10, true, static_cast<long double>(std::numeric_limits<std::int64_t>::min()),
             static_cast<long double>(std::numeric_limits<std::int64_t>::max()), value)) {
    damaged(L"number", text);
  }
  return value;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace plx::mervik::detail
