// Reading numbers from INI files through the profile call, as Windows programs do (the writing call is in
// profile_strings.h). Its own header so that adding it did not rebuild every user of platform/windows.h.
//
// Thread safety: may be called from any thread; each call reads the file afresh.
#pragma once

#include "platform/base/types.h"

// The number that `key` of `[section]` in `file` holds: an optional sign, then decimal digits, or hexadecimal
// ones after "0x", read up to the first other character (a value without digits is 0; a negative number comes
// back as its 32-bit two's complement). `def` when the file, the section or the key is missing or the value is
// empty. Section and key names compare case-insensitively, blanks around names and values are ignored, the
// first of repeated keys counts. UTF-16LE files (byte order mark FF FE) and ANSI files are read alike; a file
// name without a folder is taken in the Windows folder.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
