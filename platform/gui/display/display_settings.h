// The display's settings as programs read them: the system DPI, the work area and the shell's taskbar, the
// monitor under a rectangle or a point, and the accessibility flags. All come from the machine profile's
// "display", "desktop" and "accessibility" (docs/formats/machine-profile.md); the taskbar lies on the primary
// monitor and is described as a window of class "Shell_TrayWnd" (platform/gui/desktops/windows_desktop.h).
//
// Thread safety: every function may be called from any thread. set_display sends WM_DISPLAYCHANGE and so
// blocks until each of this process's top-level windows' threads has handled it.
#pragma once

#include <json/value.h>

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

// The taskbar window's extended style when it is laid out right to left.
constexpr LONG WS_EX_LAYOUTRTL = 0x00400000;

// The profile's display.dpi (96 by default), as GetDeviceCaps' LOGPIXELSX and LOGPIXELSY answer it. user32
// exports it from Windows 10 build 14393 on.
UINT WINAPI GetDpiForSystem();

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETSCREENREADER = 0x0046;

// SPI_GETWORKAREA: the primary monitor's work area into the RECT at `value`. SPI_GETSCREENREADER: whether a
// screen reader runs, into the BOOL at `value`. FALSE with ERROR_INVALID_PARAMETER for a NULL `value` or
// another action; nothing is ever written to the profile (`update` is ignored).
BOOL WINAPI SystemParametersInfoW(UINT action, UINT parameter, PVOID value, UINT update);

struct APPBARDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uCallbackMessage;
  UINT uEdge;
  RECT rc;
  LPARAM lParam;
};
using PAPPBARDATA = APPBARDATA*;

constexpr DWORD ABM_GETTASKBARPOS = 0x00000005;
constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;
// The size of the record a 32-bit program passes; a 64-bit one passes sizeof(APPBARDATA).
constexpr DWORD k_appbar_data_size_32 = 36;

// ABM_GETTASKBARPOS: the taskbar's edge (the profile's "shell_edge" when it names one), rectangle and window
// into `data` and TRUE; FALSE without a taskbar, or with the last error its "query_error" names.
// Other messages and a record smaller than the 32-bit one answer 0 and change nothing.
UINT_PTR WINAPI SHAppBarMessage(DWORD message, PAPPBARDATA data);

// The monitor a rectangle overlaps most, or that a point lies on; for none, NULL (MONITOR_DEFAULTTONULL),
// the primary monitor (MONITOR_DEFAULTTOPRIMARY) or the nearest one (MONITOR_DEFAULTTONEAREST).
HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags);

// Sent to top-level windows when the display changes: wParam the bits per pixel, lParam the width in the low
// and the height in the high word.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;

namespace plx::platform {

// Test switch: replaces this process's display with one described as the profile's "display" is (width,
// height, bits_per_pixel, dpi, monitors), refits a desktop whose monitor followed the display's size, and
// sends WM_DISPLAYCHANGE to this process's top-level windows.
void set_display(const Json::Value& display);

}  // namespace plx::platform
