// The shell's registry helpers, built on the registry functions as the shell builds them.
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"

// Deletes and copies whole key trees. Both work on a key and a subkey name, and the copy descends
// by calling itself for each child key.
LSTATUS WINAPI SHDeleteKeyW(HKEY key, LPCWSTR subkey) {
  // An empty name is passed as null, which makes RegDeleteTreeW empty the key itself but keep it.
  return RegDeleteTreeW(key, subkey && *subkey ? subkey : nullptr);
}

LSTATUS WINAPI SHCopyKeyW(HKEY source, LPCWSTR subkey, HKEY destination, DWORD reserved) {
  if (reserved || !destination) return ERROR_INVALID_PARAMETER;
  HKEY from = nullptr;
  if (LSTATUS st = RegOpenKeyExW(source, subkey, 0, KEY_READ, &from)) return st;
  LSTATUS st = ERROR_SUCCESS;
  DWORD values = 0, longest_name = 0, longest_data = 0;
  st = RegQueryInfoKeyW(from, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longest_name,
                        &longest_data, nullptr, nullptr);
  // The reported longest name leaves out its terminator, hence one more character.
  std::wstring name(longest_name + 1, L'\0');
  std::vector<BYTE> data(longest_data + 1);
  for (DWORD i = 0; st == ERROR_SUCCESS && i < values; ++i) {
    // Reset for each value, since RegEnumValueW replaces both capacities with the sizes it found.
    DWORD chars = longest_name + 1, bytes = longest_data + 1, type = 0;
    st = RegEnumValueW(from, i, name.data(), &chars, nullptr, &type, data.data(), &bytes);
    if (st == ERROR_SUCCESS) st = RegSetValueExW(destination, name.c_str(), 0, type, data.data(), bytes);
  }
  // Key names have at most 255 characters, so 256 holds one with its terminator.
  wchar_t child[256];
  for (DWORD i = 0; st == ERROR_SUCCESS; ++i) {
    DWORD chars = 256;
    if (RegEnumKeyExW(from, i, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY to = nullptr;
    st = RegCreateKeyExW(destination, child, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr);
    if (st == ERROR_SUCCESS) {
      st = SHCopyKeyW(from, child, to, 0);
      RegCloseKey(to);
    }
  }
  RegCloseKey(from);
  return st;
}
