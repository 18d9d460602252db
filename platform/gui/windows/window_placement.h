// Minimised, maximised and normal windows: ShowWindow's minimise, maximise and restore commands, the
// placement that keeps a window's normal rectangle while it is minimised or maximised, and the sizes
// WM_GETMINMAXINFO gives.
//
// A minimised window lies at (-32000, -32000) with an empty client area; a maximised one where
// WM_GETMINMAXINFO puts it, by default the work area of its monitor grown by its frame on each side. Both
// changes go through SetWindowPos (window_geometry.h), so WM_SIZE reports SIZE_MINIMIZED, SIZE_MAXIMIZED or
// SIZE_RESTORED. The placement's normal rectangle is in workspace coordinates (from the work area's origin)
// for a top-level window that is no tool window, as Windows gives it.
//
// Thread safety: any thread may call; messages go to the window's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/windows/window_geometry.h"

constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// FALSE with ERROR_INVALID_PARAMETER when `placement` is NULL; a described window answers its rectangle.
BOOL WINAPI GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Keeps rcNormalPosition as the normal rectangle and shows the window as showCmd says; `length` must be
// sizeof(WINDOWPLACEMENT) (else ERROR_INVALID_PARAMETER).
BOOL WINAPI SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);

namespace plx::platform::detail {

// Whether `command` is one ShowWindow hands to change_show_state (minimise, maximise, restore).
bool changes_show_state(int command);
// Minimises, maximises or restores a created window as `command` says; shows it.
void change_show_state(HWND window, int command);
// The sizes the window's procedure answers to WM_GETMINMAXINFO, sent with the machine's defaults.
MINMAXINFO query_min_max_info(HWND window);

}  // namespace plx::platform::detail
