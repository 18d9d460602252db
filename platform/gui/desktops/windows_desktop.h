// The desktops' top-level windows as programs see them (class, rectangles, style, visibility, thread, owner,
// region), the monitors, the foreground window and the user's notification state. Two kinds of window answer
// these queries alike: the windows of other programs, which are descriptions taken from the machine
// profile's "desktop" (docs/formats/machine-profile.md) or set by a test, in z-order, topmost first, and never
// draw or run a procedure; and the windows this process creates (platform/gui/window_objects.h), which lie above
// them in z-order, newest first. The described windows are on the session's "Default" desktop; a created
// window is on the desktop its thread was on when it made it, and EnumWindows lists the calling thread's
// desktop only.
//
// Described windows' handles are stable per position in their list; created windows' handles are never
// reused. The desktop window itself is in no list.
//
// Thread safety: every function may be called from any thread; the described desktop is process-local and
// guarded by one lock.
#pragma once

#include <json/value.h>

#include "platform/base/types.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
constexpr DWORD MONITORINFOF_PRIMARY = 0x1;

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr LONG WS_OVERLAPPED = 0x00000000;
constexpr LONG WS_POPUP = static_cast<LONG>(0x80000000);
constexpr LONG WS_VISIBLE = 0x10000000;
constexpr LONG WS_MAXIMIZE = 0x01000000;
constexpr LONG WS_CAPTION = 0x00C00000;
constexpr LONG WS_THICKFRAME = 0x00040000;
constexpr LONG WS_OVERLAPPEDWINDOW = 0x00CF0000;

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

constexpr int GWLP_ID = -12;
constexpr int GWL_ID = GWLP_ID;

// GetWindowRgnBox's answers.
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);

HWND WINAPI GetDesktopWindow();

// Whether this process declared itself DPI-aware; the flag is the process's own, off at its start.
BOOL WINAPI SetProcessDPIAware();
BOOL WINAPI IsProcessDPIAware();
// Top-level windows in z-order until the callback answers FALSE: this process's, then on "Default" the live
// windows of the session's other processes of the machine (platform/gui/detail/session_windows.h), then the
// described ones. The queries below answer for those alike, from what their processes published.
BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM parameter);
BOOL WINAPI IsWindow(HWND window);
BOOL WINAPI IsWindowVisible(HWND window);
// GWL_STYLE, GWL_EXSTYLE and GWL_ID (other indexes: 0 with ERROR_INVALID_INDEX; GetWindowLongPtrW knows more); 0 with
// ERROR_INVALID_WINDOW_HANDLE for an unknown window.
LONG WINAPI GetWindowLongW(HWND window, int index);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
// The client area at (0, 0); ClientToScreen maps it to the screen.
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD process_id);
// NULL when no window has the focus.
HWND WINAPI GetForegroundWindow();
// A child's parent, else a top-level window's owner, else NULL.
HWND WINAPI GetParent(HWND window);
// GW_OWNER: a top-level window's owner. GW_CHILD: the topmost child (of the desktop window: the topmost
// top-level window). GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT, GW_HWNDPREV: among the window's siblings in
// z-order (a child's: its parent's children; a top-level window's: its desktop's top-level windows). NULL
// where there is none; other commands ERROR_INVALID_PARAMETER.
HWND WINAPI GetWindow(HWND window, UINT command);
// The class name, cut to `chars` - 1 characters; 0 for an unknown window.
int WINAPI GetClassNameW(HWND window, LPWSTR name, int chars);
// The bounding box of the window's region in window coordinates: SIMPLEREGION, or ERROR_REGION when the window
// has no region.
int WINAPI GetWindowRgnBox(HWND window, LPRECT rect);

// The monitor a window lies on most (nearest: the primary one when it lies on none). user32 exports these two
// from Windows 2000 on; GetMonitorInfoW needs cbSize 40 (or more).
HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

BOOL WINAPI UnionRect(LPRECT out, LPCRECT a, LPCRECT b);
// FALSE (and an empty `out`) when the two do not overlap.
BOOL WINAPI IntersectRect(LPRECT out, LPCRECT a, LPCRECT b);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
// The right and bottom edges lie outside the rectangle.
BOOL WINAPI PtInRect(LPCRECT rect, POINT point);
BOOL WINAPI EqualRect(LPCRECT a, LPCRECT b);

enum QUERY_USER_NOTIFICATION_STATE : int {
  QUNS_NOT_PRESENT = 1,
  QUNS_BUSY = 2,
  QUNS_RUNNING_D3D_FULL_SCREEN = 3,
  QUNS_PRESENTATION_MODE = 4,
  QUNS_ACCEPTS_NOTIFICATIONS = 5,
  QUNS_QUIET_TIME = 6,
  QUNS_APP = 7,
};
// The desktop's state (QUNS_ACCEPTS_NOTIFICATIONS unless set); E_NOTIMPL before Windows Vista, E_FAIL when the
// desktop's state is 0.
HRESULT WINAPI SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state);

namespace plx::platform {

// Test switch: replaces this process's desktop with one described as the profile's "desktop" is.
void set_desktop(const Json::Value& desktop);

}  // namespace plx::platform
