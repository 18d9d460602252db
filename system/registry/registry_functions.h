// The registry functions that answer true or false and leave the Win32 code as the thread's last error; they
// never raise. Each takes a root (a predefined root or an opened key), a sub-key path (empty or null: the root
// itself) and extra access bits (normally a view flag) combined with the access the function needs.
//
// Thread safety: stateless; safe from any thread (the last error is per thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace plx::registry {

// The value's bytes and, when asked, its type; a missing key or value leaves ERROR_FILE_NOT_FOUND.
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

}  // namespace plx::registry
