#include "packages/files/safe_names.h"

#include <cwctype>
#include <string>

#include "platform/services/devices/device_names.h"

namespace plx::mervik {

namespace {

bool IsDeviceName(std::wstring_view name) {
  // Windows resolves a device name whatever extension follows it, and ignores trailing blanks and dots.
  std::wstring base(name.substr(0, name.find(L'.')));
  while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
  if (platform::is_reserved_device_name(base)) return true;
  // The console's own names open the console wherever they stand.
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  return base == L"CONIN$" || base == L"CONOUT$";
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

bool IsLocalFileDestination(std::wstring_view path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const wchar_t letter = path.empty() ? L'\0' : static_cast<wchar_t>(path[0] | 0x20);
  if (path.size() >= 3 && letter >= L'a' && letter <= L'z' && path[1] == L':' && separator(path[2])) {
    path.remove_prefix(3);
  }
  for (;;) {
    std::size_t end = 0;
    while (end < path.size() && !separator(path[end])) ++end;
    if (!IsSafeFileName(path.substr(0, end))) return false;
    if (end == path.size()) return true;
    path.remove_prefix(end + 1);
  }
}

}  // namespace plx::mervik
