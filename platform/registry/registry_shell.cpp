// The shell's registry helpers, built on the registry functions as the shell builds them, and the user's
// classes root.
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"

LSTATUS WINAPI SHDeleteKeyW(HKEY key, LPCWSTR subkey) {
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
  std::wstring name(longest_name + 1, L'\0');
  std::vector<BYTE> data(longest_data + 1);
  for (DWORD i = 0; st == ERROR_SUCCESS && i < values; ++i) {
    DWORD chars = longest_name + 1, bytes = longest_data + 1, type = 0;
    st = RegEnumValueW(from, i, name.data(), &chars, nullptr, &type, data.data(), &bytes);
    if (st == ERROR_SUCCESS) st = RegSetValueExW(destination, name.c_str(), 0, type, data.data(), bytes);
  }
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

LSTATUS WINAPI RegOpenUserClassesRoot(HANDLE token, DWORD options, REGSAM desired, PHKEY result) {
  if (!result || options) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<BYTE> info(256);
  DWORD needed = 0;
  if (!GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &needed)) {
    return static_cast<LSTATUS>(GetLastError());
  }
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text)) {
    return static_cast<LSTATUS>(GetLastError());
  }
  const std::wstring path = std::wstring(text) + L"\\Software\\Classes";
  LocalFree(text);
  return RegOpenKeyExW(HKEY_USERS, path.c_str(), 0, desired, result);
}
