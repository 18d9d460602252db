// Registry reads of the offered products: one value of a key in one registry view, absorbing every registry
// error (a key or value that cannot be read is simply not there).
//
// Threading: any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/windows.h"

namespace plx::offering::detail {

// The key opened for query access in `view` (0, KEY_WOW64_32KEY or KEY_WOW64_64KEY) holds `name`.
bool HasValue(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name);
// A REG_SZ or REG_EXPAND_SZ value (without its trailing NULs).
std::optional<std::wstring> ReadText(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name);
std::optional<DWORD> ReadDword(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name);

}  // namespace plx::offering::detail
