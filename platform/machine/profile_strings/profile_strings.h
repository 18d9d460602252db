// Reading numbers from and writing strings to INI files through the profile calls, as Windows programs do.
//
// Thread safety: may be called from any thread; each read takes the file afresh; concurrent writers of one file
// are not serialised (the last writer's image wins), as with separate processes on Windows.
#pragma once

#include "platform/base/types.h"

// Sets `key` in `[section]` of `file` to `value`: the key's line is replaced, or added at the end of its
// section; a missing section is appended as "[section]\r\nkey=value\r\n". A NULL `value` removes the key, a
// NULL `key` the whole section. Section and key names compare case-insensitively; every other line is kept.
// A file that begins with the UTF-16LE byte order mark stays UTF-16LE; any other file (and a new one) is
// written in the ANSI code page. A file name without a folder is taken in the Windows folder. NULL
// `section`, `key` and `value` (a cache flush on Windows) return FALSE; a NULL `section` alone is
// ERROR_INVALID_PARAMETER; file errors are CreateFileW's.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);

// The number that `key` of `[section]` in `file` holds: an optional sign, then decimal digits, or hexadecimal
// ones after "0x", read up to the first other character (a value without digits is 0; a negative number comes
// back as its 32-bit two's complement). `def` when the file, the section or the key is missing or the value is
// empty. Section and key names compare case-insensitively, blanks around names and values are ignored, the
// first of repeated keys counts. UTF-16LE files (byte order mark FF FE) and ANSI files are read alike; a file
// name without a folder is taken in the Windows folder.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
