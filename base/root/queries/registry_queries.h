// Root-library registry helpers: a key opened (or created) under a root named by its text, and a string
// value read whatever its type. Results are Windows error codes (0 on success).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::root {

// Opens `subkey` under `root_key`, or when that is null under the root named exactly "HKEY_LOCAL_MACHINE",
// "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT" or "HKEY_USERS". With `created` the key is created (non-volatile)
// and *created tells whether it was new. 87 for another name, a missing `key` or `subkey`, or neither root.
DWORD OpenKeyByRootName(const wchar_t* root_name, const wchar_t* subkey, REGSAM access, HKEY* key, HKEY root_key,
                        bool* created);

// The text of a value without its trailing NULs. Text types come as they are stored; the bytes of any other
// type are taken as UTF-16LE text. 87 for a missing key or name, 8 without memory.
DWORD ReadRegistryString(HKEY key, const wchar_t* value_name, std::wstring& text);

}  // namespace plx::root
