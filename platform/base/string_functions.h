// The string functions of kernel32 and shlwapi that programs call on their command-line words.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include "platform/base/types.h"

// The leading decimal number of `text` (blanks are not skipped): an optional '-' or '+', then digits; 0 when
// none follow. Wraps around in 32 bits as Windows does; 0 for NULL.
int WINAPI StrToIntW(LPCWSTR text);
// Word order of the user's locale as this machine has it: letters compare without regard to case first; texts
// that differ only in case order lower case first. -1, 0 or 1; NULL is less than any text.
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
