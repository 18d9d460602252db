// The number of subkeys of `name` below `key`, 0 when it cannot be opened: what the registry tests that
// watch another process's writes count.
//
// Threading: any thread.
#pragma once

#include "platform/windows.h"

namespace plx::testing {

inline DWORD subkey_count(HKEY key, const wchar_t* name) {
  HKEY child = nullptr;
  if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  RegQueryInfoKeyW(child, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(child);
  return count;
}

}  // namespace plx::testing
