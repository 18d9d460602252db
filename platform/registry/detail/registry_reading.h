// Reading and writing the registry from inside the machine through its own API: an owned key of the 64-bit
// view, the names of a key's subkeys, its text values and the DWORD, text and multi-string values it is
// given. For families that keep their tables in the registry as Windows does (the device table, the task
// store, the service database).
//
// Thread safety: any thread; an open_key belongs to one owner.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace plx::platform::detail {

class open_key {
 public:
  open_key() = default;
  ~open_key() {
    if (key_) RegCloseKey(key_);
  }
  open_key(const open_key&) = delete;
  open_key& operator=(const open_key&) = delete;

  LSTATUS open(HKEY parent, const std::wstring& subkey, REGSAM access = KEY_READ) {
    return RegOpenKeyExW(parent, subkey.c_str(), 0, access | KEY_WOW64_64KEY, &key_);
  }
  LSTATUS create(HKEY parent, const std::wstring& subkey) {
    return RegCreateKeyExW(parent, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key_,
                           nullptr);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The names of the key's subkeys in the store's order.
std::vector<std::wstring> subkey_names(HKEY key);
// A REG_SZ value (or REG_EXPAND_SZ, unexpanded, when `expandable_too`); empty when it is absent or of
// another type.
std::wstring text_value(HKEY key, const wchar_t* name, bool expandable_too = false);
LSTATUS set_text_value(HKEY key, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ);
LSTATUS set_dword_value(HKEY key, const wchar_t* name, DWORD value);
// A REG_MULTI_SZ of `items`, each terminated, with the final empty string.
LSTATUS set_multi_text_value(HKEY key, const wchar_t* name, const std::vector<std::wstring>& items);

}  // namespace plx::platform::detail
