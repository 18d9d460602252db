// Timers of the window manager: a timer belongs to a window of the calling thread (by its id) or to the
// thread itself (a NULL window: the machine chooses an id, never 0, unique on the thread). An elapsed timer
// makes WM_TIMER (wParam the id, lParam its TIMERPROC) only when retrieval finds no sent, posted, input or
// paint message; at most one is pending per timer, so a late timer does not pile up, and taking it re-arms
// the timer a period after it was due (a period after now when more than a period late). Periods run on the
// machine clock; below USER_TIMER_MINIMUM they are raised to it, above USER_TIMER_MAXIMUM lowered to it.
// DispatchMessageW calls the TIMERPROC of a live timer of the thread with (window, WM_TIMER, id,
// GetTickCount()) instead of the window's procedure. A destroyed window's timers die with it.
//
// Thread safety: any thread may call; each call concerns the calling thread's timers.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

using TIMERPROC = void(CALLBACK*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// Sets or restarts (same window and id) a timer: its id (`id` for a window), or 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window that is gone and ERROR_ACCESS_DENIED for one of another thread.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Removes the timer and its pending WM_TIMER; FALSE with ERROR_INVALID_PARAMETER when there is none.
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
