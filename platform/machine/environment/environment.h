// The Windows environment of this process: an ordered list of NAME=VALUE strings with case-insensitive
// names, separate from the Linux environment the process runs under. A process created by CreateProcessW
// receives the block its creator chose; a process started from Linux gets the environment of the machine's
// profile (system folders, user folders, processor facts, Path, PATHEXT, ComSpec...).
//
// Thread safety: every function may be called from any thread; one process-wide lock guards the block.
#pragma once

#include "platform/base/types.h"

// Returns the value's length without the terminator when it fits in `size` characters, the size needed
// (with the terminator) when it does not, or 0 with ERROR_ENVVAR_NOT_FOUND. An empty value returns 0 with
// the last error cleared.
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// Sets or, with a null value, removes a variable. Names are compared case-insensitively; a name that is
// empty or holds '=' after its first character is ERROR_INVALID_PARAMETER.
BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// The block "A=1\0B=2\0\0"; free it with FreeEnvironmentStringsW.
LPWSTR WINAPI GetEnvironmentStringsW();
BOOL WINAPI FreeEnvironmentStringsW(LPWSTR block);
// Replaces %NAME% by the variable's value (names case-insensitive); unknown names and a lone '%' stay as
// they are. Returns the size the result needs with its terminator; when that exceeds `size` nothing is
// written and the last error is ERROR_MORE_DATA.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
