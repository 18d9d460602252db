// String functions of kernel32 and shlwapi.
#include "platform/base/string_functions.h"

#include <cwctype>
#include <string_view>

int WINAPI StrToIntW(LPCWSTR text) {
  if (!text) return 0;
  const wchar_t* p = text;
  bool negative = false;
  if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
  std::uint32_t value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - L'0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  const std::wstring_view x(a);
  const std::wstring_view y(b);
  int case_order = 0;  // the first difference in case alone
  for (std::size_t i = 0;; ++i) {
    if (i == x.size() || i == y.size()) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return case_order;
    }
    const wint_t cx = std::towlower(static_cast<wint_t>(x[i]));
    const wint_t cy = std::towlower(static_cast<wint_t>(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!case_order && x[i] != y[i]) case_order = std::iswlower(static_cast<wint_t>(x[i])) ? -1 : 1;
  }
}
