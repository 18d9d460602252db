#include "base/root/queries/registry_queries.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::root {

namespace {

HKEY root_of_name(std::wstring_view name) {
  if (name == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (name == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (name == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  if (name == L"HKEY_USERS") return HKEY_USERS;
  return nullptr;
}

bool is_text_type(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_LINK;
}

// The first buffer holds 260 characters.
constexpr DWORD k_first_bytes = 260 * sizeof(wchar_t);

}  // namespace

DWORD OpenKeyByRootName(const wchar_t* root_name, const wchar_t* subkey, REGSAM access, HKEY* key, HKEY root_key,
                        bool* created) {
  if (!key || !subkey) return ERROR_INVALID_PARAMETER;
  HKEY root = root_key;
  if (!root) {
    if (!root_name) return ERROR_INVALID_PARAMETER;
    root = root_of_name(root_name);
    if (!root) return ERROR_INVALID_PARAMETER;
  }
  if (!created) return static_cast<DWORD>(RegOpenKeyExW(root, subkey, 0, access, key));
  DWORD disposition = 0;
  const LSTATUS status =
      RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, &disposition);
  if (status == ERROR_SUCCESS) *created = disposition == REG_CREATED_NEW_KEY;
  return static_cast<DWORD>(status);
}

DWORD ReadRegistryString(HKEY key, const wchar_t* value_name, std::wstring& text) {
  if (!key || !value_name) return ERROR_INVALID_PARAMETER;
  std::vector<std::uint8_t> data;
  DWORD type = REG_NONE;
  DWORD size = k_first_bytes;
  try {
    data.resize(size);
    LSTATUS status = RegQueryValueExW(key, value_name, nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      size += sizeof(wchar_t);
      data.resize(size);
      status = RegQueryValueExW(key, value_name, nullptr, &type, data.data(), &size);
    }
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (is_text_type(type)) {
    text.assign(size / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  } else {
    text = plx::platform::from_utf16le(data.data(), size);
  }
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return ERROR_SUCCESS;
}

}  // namespace plx::root
