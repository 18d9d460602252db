// The desktop window manager's window attributes (dwmapi): the one attribute the machine keeps is the corner
// preference of Windows 11 (build 22000 on), per window of this process; window pictures draw nothing of it.
// Other attributes, and this one before build 22000, are not supported (E_INVALIDARG), as on the Windows
// versions that lack them.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"

constexpr DWORD DWMWA_WINDOW_CORNER_PREFERENCE = 33;

enum DWM_WINDOW_CORNER_PREFERENCE : DWORD {
  DWMWCP_DEFAULT = 0,
  DWMWCP_DONOTROUND = 1,
  DWMWCP_ROUND = 2,
  DWMWCP_ROUNDSMALL = 3,
};

// S_OK with the preference kept; E_HANDLE for a handle that names no window of this process, E_INVALIDARG
// for another attribute, a size other than a DWORD's, a null value or a preference outside DWMWCP_*.
HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size);
// The kept preference (DWMWCP_DEFAULT until one is set), under the same conditions.
HRESULT WINAPI DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size);
