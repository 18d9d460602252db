// The string values of a registry key in tests: name and text of every REG_SZ value, read through the
// machine's registry calls (the key's own view).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::testing {

// Empty when the key cannot be opened.
inline std::map<std::wstring, std::wstring> string_values(HKEY root, const wchar_t* subkey) {
  std::map<std::wstring, std::wstring> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256, bytes = 0, type = 0;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, 0);
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    chars = 256;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      continue;
    }
    out[name] = data.data();
  }
  RegCloseKey(key);
  return out;
}

}  // namespace plx::testing
