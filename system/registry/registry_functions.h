// The registry functions that answer true or false and leave the Win32 code as the thread's last error; they
// never raise. Each takes a root (a predefined root or an opened key), a sub-key path (empty or null: the root
// itself) and extra access bits (normally a view flag) combined with the access the function needs.
//
// Thread safety: stateless; safe from any thread (the last error is per thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace plx::registry {

// Required sub-key. Creates it (non-volatile) and closes it again.
bool create_key(HKEY root, const wchar_t* sub_key, REGSAM extra_access = 0);
// Required sub-key. Deletes the key and everything below it.
bool delete_key_tree(HKEY root, const wchar_t* sub_key, REGSAM extra_access = 0);
// Required sub-key.
bool delete_value(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, REGSAM extra_access = 0);

// The names of the sub-keys (names with an embedded NUL are left out); the list is cleared first.
bool enum_subkeys(HKEY root, const wchar_t* sub_key, std::vector<std::wstring>& names, REGSAM extra_access = 0);
// The names and types of the values; the list is cleared first.
bool enum_values(HKEY root, const wchar_t* sub_key, std::vector<std::pair<std::wstring, DWORD>>& values,
                 REGSAM extra_access = 0);

// A null value name asks about the key alone. A missing key or value answers false with last error 0, so
// that a caller can tell absence from failure.
bool value_exists(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, REGSAM extra_access = 0);

// The value's bytes and, when asked, its type; a missing key or value leaves ERROR_FILE_NOT_FOUND. A value
// that changes size between five successive queries leaves ERROR_MORE_DATA.
bool query_raw(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::vector<BYTE>& bytes,
               DWORD* type, REGSAM extra_access);

// The text of REG_SZ or REG_EXPAND_SZ bytes, cut at the first NUL, REG_EXPAND_SZ always expanded. Returns a
// Win32 code (13 for another type or a partial character).
LONG raw_to_string(const std::vector<BYTE>& bytes, DWORD type, std::wstring& text);

bool get_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring& value,
                REGSAM extra_access = 0);
// A REG_DWORD of exactly 4 bytes / a REG_QWORD of exactly 8 bytes, else ERROR_INVALID_DATA; `value` is
// written only on success.
bool get_dword(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD& value, REGSAM extra_access = 0);
bool get_qword(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::uint64_t& value,
               REGSAM extra_access = 0);
// The strings of a REG_MULTI_SZ, empty ones and duplicates kept; an odd byte count is tolerated (true, but
// last error 13).
bool get_multi_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::vector<std::wstring>& value,
                      REGSAM extra_access = 0);

// Writes the bytes, creating the sub-key when given (denied: tried again with backup-restore). A null data
// pointer with a non-zero size is ERROR_INVALID_PARAMETER.
bool set_raw(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const void* data, DWORD bytes, DWORD type,
             REGSAM extra_access = 0);
// REG_SZ or REG_EXPAND_SZ (else 13, nothing written): the text up to its first NUL and one terminator.
bool set_string_w(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring_view text, DWORD type,
                  REGSAM extra_access = 0);
bool set_string(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const wchar_t* text, DWORD type,
                REGSAM extra_access = 0);
// REG_SZ from UTF-8 text.
bool set_string_utf8(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const char* text,
                     REGSAM extra_access = 0);

// Registry symbolic links below HKEY_LOCAL_MACHINE. On a 64-bit system a path holding "\WOW6432Node\" is
// addressed in the 32-bit view without that part, any other in the 64-bit view. The link's target text keeps
// the path as given.
bool create_link(const wchar_t* link_path, const wchar_t* target_path);
bool delete_link(const wchar_t* link_path);
// A missing "SymbolicLinkValue" is no failure: true, `is_link` false.
bool is_link(const wchar_t* path, bool& is_link);

}  // namespace plx::registry
