/*
 * Each conversion builds a new string and leaves its argument untouched.
 */
#include "settings/accessors/ini_forms.h"

#include <algorithm>

namespace plx::settings_accessor {

// One-way: "a/b" and "a.b" both become "a.b", so the section name cannot be recovered from the
// result.
std::wstring ToIniSectionName(std::wstring_view section) {
  std::wstring name(section);
  std::replace(name.begin(), name.end(), L'/', L'.');
  return name;
}

std::wstring StripLineBreaks(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    if (c != L'\r' && c != L'\n') out.push_back(c);
  }
  return out;
}

std::wstring WithBlobPrefix(std::wstring_view text) {
  std::wstring out(k_blob_prefix);
  out.append(text);
  return out;
}

}  // namespace plx::settings_accessor
