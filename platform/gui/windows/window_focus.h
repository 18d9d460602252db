// Activation, keyboard focus, mouse capture and enabling. Each thread has its own active window (a
// top-level window of the thread), focus window and capture window, as each thread's input state on
// Windows; a destroyed window leaves them without messages.
//
// Activating sends WM_NCACTIVATE (FALSE) and WM_ACTIVATE (WA_INACTIVE, lParam the new window) to the window
// losing it, lifts the new one to the top of its band (and makes it the session's foreground window where the
// rules of window_foreground.h let this process take it), then WM_NCACTIVATE (TRUE) and WM_ACTIVATE (WA_ACTIVE
// or WA_CLICKACTIVE, lParam the old one) to it; DefWindowProcW's WM_ACTIVATE gives the focus to the window
// activated unless it is minimised or the focus already lies inside it; a focus left outside the active window
// is taken away. ShowWindow's activating commands and SetWindowPos without SWP_NOACTIVATE activate a
// top-level window of the calling thread; hiding or minimising the active window passes activation on
// (pass_activation_on). A focus change sends WM_KILLFOCUS
// (wParam the new focus) and then WM_SETFOCUS (wParam the old); focusing a child activates its top-level
// window first.
//
// Thread safety: any thread may call; each call concerns the calling thread's state, and windows of other
// threads are refused.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_CAPTURECHANGED = 0x0215;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// Activates `window` (a child: its top-level window); answers the window active before, NULL when none was
// or on failure (another thread's window or a disabled one: ERROR_ACCESS_DENIED).
HWND WINAPI SetActiveWindow(HWND window);
HWND WINAPI GetActiveWindow();
// Gives `window` (NULL: none) the keyboard focus; answers the window that had it. A disabled window or one of
// another thread is refused (NULL, ERROR_ACCESS_DENIED).
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus();
// Answers whether the window was disabled before; a change sends WM_ENABLE. A window disabled loses the
// focus and the capture.
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
// Whether WS_DISABLED is clear.
BOOL WINAPI IsWindowEnabled(HWND window);
// Answers the window that had the capture; the window losing it gets WM_CAPTURECHANGED (lParam the new one).
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();

namespace plx::platform::detail {

// Activation as a click or a call makes it.
HWND activate_window(HWND window, WPARAM how);
// The calling thread's active window `window` is hidden or minimised: the next visible top-level window of
// the thread in z-order is activated, else the window is deactivated and nothing is active.
void pass_activation_on(HWND window);
// Forgets `window` wherever a thread's state names it.
void forget_input_state(HWND window);

}  // namespace plx::platform::detail
