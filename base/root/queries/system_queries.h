// Root-library helpers over devices, the environment and INI files. Results are Windows error codes (0 on
// success) unless a function says otherwise.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::root {

// Opens the device "\\.\<name>" for reading, without sharing, for overlapped I/O. *device is
// INVALID_HANDLE_VALUE on failure. 160 for a missing argument; 87 when the full name would exceed 191
// characters.
DWORD OpenDevice(HANDLE* device, const wchar_t* name);

// The value of an environment variable. 87 for a missing or empty name, 8 without memory, 122 when the
// value grew between the two reads; the system's error (203) for a variable that is not set.
DWORD GetEnvironmentVariableText(const wchar_t* name, std::wstring& value);

// Writes `value` in decimal as `key` of `[section]` in the INI file at `path` through the profile-string
// call; returns that call's result (non-zero on success, the error in the thread's last error).
BOOL WriteIniInteger(const wchar_t* section, const wchar_t* key, int value, const wchar_t* path);

}  // namespace plx::root
