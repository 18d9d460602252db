// Subkey names and DWORD, text and multi-string values through the registry API.
#include "platform/registry/detail/registry_reading.h"

#include "platform/base/errors.h"

namespace plx::platform::detail {

std::vector<std::wstring> subkey_names(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::wstring text_value(HKEY key, const wchar_t* name, bool expandable_too) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && !(expandable_too && type == REG_EXPAND_SZ))) {
    return {};
  }
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(text.data());
}

LSTATUS set_text_value(HKEY key, const wchar_t* name, const std::wstring& value, DWORD type) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS set_dword_value(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LSTATUS set_multi_text_value(HKEY key, const wchar_t* name, const std::vector<std::wstring>& items) {
  std::wstring block;
  for (const std::wstring& item : items) block += item + L'\0';
  block += L'\0';
  return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block.data()),
                        static_cast<DWORD>(block.size() * sizeof(wchar_t)));
}

}  // namespace plx::platform::detail
