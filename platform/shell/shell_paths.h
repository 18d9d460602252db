// The shell's lightweight path functions (shlwapi) that the system uses.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include "platform/base/types.h"

// Whether `file` matches `spec`: Windows' file-name patterns compared without regard to case, several
// patterns separated by ';' (leading blanks of each ignored), "*.*" matching every name.
BOOL WINAPI PathMatchSpecW(LPCWSTR file, LPCWSTR spec);
