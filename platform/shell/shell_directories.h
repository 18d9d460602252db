// The shell's folder creation with its parents (shell32 export 165, SHCreateDirectoryExW).
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

// ERROR_SUCCESS when the folder and every missing parent were made, ERROR_ALREADY_EXISTS when it was
// there already, ERROR_BAD_PATHNAME for a relative or empty path, else CreateDirectoryW's error. Missing
// parents get the default security; the folder itself `security` when given.
int WINAPI SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security);
