#include "packages/safe_names.h"

#include <cwctype>
#include <string>

namespace plx::mervik {

namespace {

bool IsDeviceName(std::wstring_view name) {
  // Windows resolves a device name whatever extension follows it, and ignores trailing blanks and dots.
  std::wstring base(name.substr(0, name.find(L'.')));
  while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$") {
    return true;
  }
  return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'1' &&
         base[3] <= L'9';
}

}  // namespace

bool IsSafeFileName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (const wchar_t c : name) {
    if (c == L'\\' || c == L'/' || c == L':' || c < 0x20) return false;
  }
  // Trailing dots and blanks are dropped by Windows: "..." or ". ." would name the folder itself or its parent.
  if (name.find_first_not_of(L". ") == std::wstring_view::npos) return false;
  return !IsDeviceName(name);
}

}  // namespace plx::mervik
