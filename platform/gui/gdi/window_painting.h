// Painting of the windows this process creates: each window keeps an update region (held as its bounding
// rectangle, in client coordinates), made invalid by InvalidateRect and by being shown, made valid by
// ValidateRect and BeginPaint. While a visible window has a non-empty update region its thread's queue
// yields WM_PAINT for it (platform/gui/messages/window_messages.h). BeginPaint draws through GetDC of platform/gui/gdi/gdi.h, so
// what is painted lands in the window's surface.
//
// The windows the desktop describes belong to other programs: they have no update region, and changing one
// is refused with ERROR_ACCESS_DENIED.
//
// RedrawWindow and WM_PRINTCLIENT: platform/gui/windows/window_redraw.h.
//
// Thread safety: every function may be called from any thread; WM_PAINT and WM_ERASEBKGND are sent as
// SendMessageW sends (to the window's thread).
#pragma once

#include "platform/gui/gdi/gdi.h"
#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/windows/window_redraw.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // the background still needs erasing: WM_ERASEBKGND answered 0
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Adds `rect` (NULL: the whole client area) to the update region; `erase` has the next BeginPaint send
// WM_ERASEBKGND. A NULL window (every window of the screen) is refused with ERROR_INVALID_WINDOW_HANDLE.
BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
// Takes `rect` (NULL: everything) out of the update region; the bounding rectangle shrinks where `rect` spans
// it from side to side.
BOOL WINAPI ValidateRect(HWND window, LPCRECT rect);
// Whether the update region is not empty; `rect` (may be NULL) receives its bounding rectangle, or an empty
// one. With `erase`, a pending erase is done first (WM_ERASEBKGND).
BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the window is visible and its update region is not empty.
BOOL WINAPI UpdateWindow(HWND window);

// GetDC(window), with rcPaint the update rectangle, to which the context's drawing is clipped; validates the
// window and, when an erase is pending, sends WM_ERASEBKGND with the context first. NULL when the window is not one of this process's or no
// context can be had (the window is validated all the same).
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
// Releases the context of BeginPaint (ReleaseDC).
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
