// Where windows lie: SetWindowPos and MoveWindow with their messages, the frame the styles give
// (WM_NCCALCSIZE, WM_NCHITTEST), changing styles, the mapping of points between windows and finding the
// window under a point.
//
// SetWindowPos sends, in order: WM_WINDOWPOSCHANGING (the procedure may change the record), WM_NCCALCSIZE
// (when the window moves, changes size or SWP_FRAMECHANGED asks), WM_WINDOWPOSCHANGED, whose default sends
// WM_MOVE and WM_SIZE where the client area moved or changed size. A parent's move carries its children
// along. Z-order: HWND_TOP and HWND_BOTTOM within the window's band, HWND_TOPMOST and HWND_NOTOPMOST change the
// band (WS_EX_TOPMOST), a window puts it just below that window; a top-level window's owned windows follow it
// unless SWP_NOOWNERZORDER.
//
// Thread safety: any thread may call; the procedures run on the window's thread (sent as SendMessageW sends).
#pragma once

#include "platform/base/types.h"
#include "platform/gui/messages/window_message_posts.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_NCHITTEST = 0x0084;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<LONG_PTR>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;

// Hit-test codes (WM_NCHITTEST).
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;

constexpr LONG WS_MINIMIZE = 0x20000000;
constexpr LONG WS_DISABLED = 0x08000000;
constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;
constexpr LONG WS_EX_TRANSPARENT = 0x00000020;

constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;  // a child's: in its parent's client area
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];  // [0]: the new window rectangle, which the answer turns into the new client rectangle
  WINDOWPOS* lppos;
};

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

inline int GET_X_LPARAM(LPARAM v) { return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(v))); }
inline int GET_Y_LPARAM(LPARAM v) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(v))); }
inline LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16)));
}

// FALSE with ERROR_INVALID_WINDOW_HANDLE for no window, ERROR_ACCESS_DENIED for another program's, and
// ERROR_INVALID_PARAMETER for an insert-after window that is not a sibling.
BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
// SetWindowPos without a change of z-order or activation; `repaint` FALSE: SWP_NOREDRAW.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Whether the window is minimised (WS_MINIMIZE) or maximised (WS_MAXIMIZE).
BOOL WINAPI IsIconic(HWND window);
BOOL WINAPI IsZoomed(HWND window);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
// Maps `count` points from `from`'s client area to `to`'s (NULL: the screen); answers the offset's x in its
// low word and y in its high word.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The deepest visible window of this process under `point` whose hit test is not HTTRANSPARENT, regions
// honoured; NULL where there is none.
HWND WINAPI WindowFromPoint(POINT point);
// The child of `parent` under `point` (in `parent`'s client coordinates), `parent` itself when no child is
// there, NULL when the point lies outside `parent`.
HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

namespace plx::platform::detail {

// The client rectangle the styles leave of `window_rect` (the machine's frame metrics, window_objects.h).
RECT client_from_styles(const RECT& window_rect, LONG style);
// DefWindowProcW's answer to the frame messages (WM_NCCALCSIZE, WM_NCHITTEST, WM_WINDOWPOSCHANGED,
// WM_GETMINMAXINFO, WM_STYLECHANGING ...); false when `message` is none of them.
bool default_frame_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
// Changes GWL_STYLE or GWL_EXSTYLE with WM_STYLECHANGING and WM_STYLECHANGED; answers the previous value.
LONG_PTR change_style(HWND window, int index, LONG_PTR value);
// The client rectangle (screen coordinates) WM_NCCALCSIZE gives for `rect` (screen coordinates).
RECT calculate_client(HWND window, const RECT& rect, WINDOWPOS* pos);
// WindowFromPoint among the top-level windows of the desktop `desktop` (window_desktop_link.h's identity).
HWND window_from_point_on(std::uint64_t desktop, POINT point);

}  // namespace plx::platform::detail
