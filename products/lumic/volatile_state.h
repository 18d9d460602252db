// The family's state that must not survive a restart: DWORD flags in keys named by product ids below the
// volatile root HKLM\SOFTWARE\Lumic_Volatile\, which must itself be a volatile key.
//
// Reading a flag also makes a root that was made non-volatile volatile again (re-created with everything below
// it); that is not atomic, so a reader in another process may briefly see the root missing or partial.
//
// Thread safety: any thread of any process.
#pragma once

#include <optional>
#include <string>

namespace plx::lumic {

inline constexpr const wchar_t* kVolatileRoot = L"SOFTWARE\\Lumic_Volatile\\";

// The DWORD value `value_name` (empty: the key's default value) of the key `name` below the root exists and
// is 1. Then ensure_volatile_root.
bool is_volatile_flag_set(const std::wstring& name, const std::wstring& value_name);

// Whether the key below HKEY_LOCAL_MACHINE was created volatile; none when it cannot be opened.
std::optional<bool> is_key_volatile(const std::wstring& path);

// Re-creates the root, with every key and value below it, as volatile keys when it is not volatile.
void ensure_volatile_root();

}  // namespace plx::lumic
