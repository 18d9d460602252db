// The tree of windows: child windows lie in their parent's client area (WS_CHILD, their control id in
// CreateWindowExW's menu argument) and owned top-level windows above their owner. These are the queries
// over that tree beyond GetParent and GetWindow (platform/gui/desktops/windows_desktop.h).
//
// Thread safety: every function may be called from any thread; callbacks run on the calling thread without
// any lock of the window table held, so they may create and destroy windows.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

// Whether `window` is a child (or a child of a child ...) of `parent`; an owned window is not.
BOOL WINAPI IsChild(HWND parent, HWND window);
// Calls `callback` for every descendant of `parent`, each parent before its children, siblings in z-order,
// until it answers FALSE; the windows are taken as they are when the call starts, and one destroyed meanwhile
// is skipped. A NULL parent enumerates the top-level windows as EnumWindows does.
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter);
// Takes `window` out of its parent or owner: with a NULL `parent` a child becomes a top-level window whose
// screen position is its old place in the parent's client area (its descendants move along), and an owned
// top-level window loses its owner; either answers the window it left (NULL when it had none), and either
// enters the top of its band. Another parent is refused with ERROR_NOT_SUPPORTED (NULL); a handle that names no
// window gives NULL with ERROR_INVALID_WINDOW_HANDLE.
HWND WINAPI SetParent(HWND window, HWND parent);
// A child's control id (GWL_ID); 0 for a top-level window, and with ERROR_INVALID_WINDOW_HANDLE for none.
int WINAPI GetDlgCtrlID(HWND window);
// The first child of `dialog` in z-order whose id is `id`; NULL with ERROR_CONTROL_ID_NOT_FOUND (1421).
HWND WINAPI GetDlgItem(HWND dialog, int id);
