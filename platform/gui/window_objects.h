// Windows this process creates: creation and destruction with their messages, visibility, the window's own
// values (GWLP_*), the default procedure, the stock cursors and each thread's current cursor. A window belongs to the thread that created
// it and to the desktop that thread is on (a child: its parent's); a top-level one is listed by EnumWindows
// on that desktop and answers the queries of platform/gui/desktops/windows_desktop.h like the windows the desktop
// describes. A parent with WS_CHILD makes a child window, positioned in the parent's client area; a parent
// without it makes an owned top-level window, whose owner is the parent's top-level window
// (platform/gui/windows/window_tree.h). Message-only windows are not made: HWND_MESSAGE is refused with
// ERROR_NOT_SUPPORTED.
//
// Frame metrics of this machine: WS_THICKFRAME takes k_frame_width pixels off each side of the client area
// (WS_BORDER without it and without WS_DLGFRAME one pixel), WS_CAPTION k_caption_height off its top. CW_USEDEFAULT places a window at (0, 0) and gives a pop-up no
// size, any other window three quarters of the primary screen.
//
// When a thread ends, the windows it still owns are destroyed without their procedures being called.
//
// Thread safety: every function may be called from any thread. DestroyWindow works from the owning thread
// only; messages to a window of another thread are sent as platform/gui/messages/window_messages.h describes.
#pragma once

#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/base/types.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_input.h"
#include "platform/gui/windows/window_placement.h"
#include "platform/gui/windows/window_regions.h"
#include "platform/gui/windows/window_tree.h"

struct HMENU__;
using HMENU = HMENU__*;

constexpr LONG WS_CHILD = 0x40000000;
constexpr LONG WS_BORDER = 0x00800000;
constexpr LONG WS_DLGFRAME = 0x00400000;
constexpr LONG WS_SYSMENU = 0x00080000;
constexpr LONG WS_MINIMIZEBOX = 0x00020000;
constexpr LONG WS_MAXIMIZEBOX = 0x00010000;
constexpr LONG WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr LONG WS_EX_TOPMOST = 0x00000008;
constexpr LONG WS_EX_TOOLWINDOW = 0x00000080;
constexpr LONG WS_EX_CLIENTEDGE = 0x00000200;
constexpr LONG WS_EX_APPWINDOW = 0x00040000;
constexpr LONG WS_EX_LAYERED = 0x00080000;
constexpr LONG WS_EX_NOACTIVATE = 0x08000000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_USERDATA = -21;

// SW_HIDE, SW_SHOWNORMAL and SW_SHOW come with STARTUPINFOW (platform/processes/processes.h).
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

constexpr LONG k_frame_width = 8;
constexpr LONG k_caption_height = 23;
// The smallest window the user can size to (WM_GETMINMAXINFO's default ptMinTrackSize).
constexpr LONG k_min_track_width = 136;
constexpr LONG k_min_track_height = 39;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

// Stock cursors (LoadCursorW with a NULL instance).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// The class comes from `instance`'s classes (NULL: the main program's), else ERROR_CANNOT_FIND_WND_CLASS.
// An overlapped or thick-framed window first gets WM_GETMINMAXINFO, whose tracking sizes bound its size. Sends
// WM_NCCREATE (FALSE fails the creation), WM_NCCALCSIZE (wParam FALSE) and WM_CREATE (-1 fails it, after which WM_DESTROY and
// WM_NCDESTROY are sent) with a CREATESTRUCTW whose lpCreateParams is `parameter`; WS_VISIBLE then shows the
// window as ShowWindow(SW_SHOW) does. A parent must be a window of this process (another program's:
// ERROR_ACCESS_DENIED); WS_CHILD without one gives ERROR_TLW_WITH_WSCHILD, a menu for a top-level window
// ERROR_INVALID_MENU_HANDLE (no menus exist), HWND_MESSAGE ERROR_NOT_SUPPORTED.
HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
// From the owning thread only (else ERROR_ACCESS_DENIED, as for a described window). The windows it owns
// are destroyed first, each whole; then WM_DESTROY goes to the window before its children and WM_NCDESTROY
// to the children before it; afterwards no handle of the tree names a window and the messages posted to them
// are dropped. Windows of the tree that other threads own are removed without messages, and windows they
// own lose their owner.
BOOL WINAPI DestroyWindow(HWND window);
// SW_HIDE hides; SW_SHOW and SW_SHOWNA show the window as it is; SW_SHOWNORMAL, SW_SHOWNOACTIVATE,
// SW_RESTORE and SW_SHOWDEFAULT show and restore it; SW_MINIMIZE, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE and
// SW_FORCEMINIMIZE show and minimise it, SW_SHOWMAXIMIZED (SW_MAXIMIZE) shows and maximises it
// (window_placement.h). SW_SHOW, SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_RESTORE and
// SW_SHOWDEFAULT activate a top-level window of the calling thread, as WS_VISIBLE at creation does; SW_HIDE,
// SW_MINIMIZE, SW_SHOWMINNOACTIVE and SW_FORCEMINIMIZE of the active window pass activation on (window_focus.h). A change of visibility sends WM_SHOWWINDOW first; a
// window becoming visible has its
// whole client area invalid. Answers whether the window was visible before; a described window cannot be
// changed (ERROR_ACCESS_DENIED).
BOOL WINAPI ShowWindow(HWND window, int command);

// GWL_STYLE, GWL_EXSTYLE, GWLP_ID, GWLP_WNDPROC, GWLP_HINSTANCE and GWLP_USERDATA (a described window: its
// styles, 0 for the others), and a dialog's DWLP_* (platform/gui/dialogs/dialogs.h); other indexes: 0 with
// ERROR_INVALID_INDEX.
LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
// GWLP_USERDATA, GWLP_ID, GWLP_WNDPROC, a dialog's DWLP_*, GWL_STYLE and GWL_EXSTYLE (window_geometry.h:
// WM_STYLECHANGING, then WM_STYLECHANGED; the frame follows at SetWindowPos with SWP_FRAMECHANGED) of a created
// window; answers the previous value and leaves the last error alone on success, as Windows does. Other
// indexes give ERROR_INVALID_INDEX, a described window ERROR_ACCESS_DENIED.
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// SetWindowLongPtrW cut to 32 bits.
LONG WINAPI SetWindowLongW(HWND window, int index, LONG value);

// The frame messages as window_geometry.h says; WM_ACTIVATE as window_focus.h says; Alt+F4 gives
// WM_SYSCOMMAND SC_CLOSE and Alt (or F10) pressed and released alone SC_KEYMENU; WM_SYSCOMMAND SC_CLOSE sends
// WM_CLOSE, SC_MAXIMIZE, SC_MINIMIZE and SC_RESTORE show the window so; WM_NCACTIVATE: TRUE;
// WM_NCCREATE: TRUE; WM_CLOSE: DestroyWindow; WM_PAINT: BeginPaint and EndPaint, which validate the window;
// WM_ERASEBKGND: fills the client area with the class's background brush (1), 0 without one or for a system
// colour (COLOR_* + 1); WM_MOUSEACTIVATE: MA_ACTIVATE; WM_QUERYENDSESSION: TRUE; everything else: 0.
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Calls `procedure` (0 when it is NULL).
LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A fixed handle per stock cursor (NULL instance); NULL with ERROR_RESOURCE_NAME_NOT_FOUND for another name.
// Cursors of modules are not available (ERROR_NOT_SUPPORTED).
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The calling thread's cursor (NULL until it sets one; the machine draws none): SetCursor answers the one it
// replaces.
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI GetCursor();
