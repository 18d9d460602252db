// Minimising, maximising and restoring windows, and their placement.
#include "platform/gui/windows/window_placement.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/system_info/system_info.h"

using namespace plx::platform::detail;

namespace {

constexpr LONG k_minimized_at = -32000;
constexpr LONG k_minimized_width = 160;
constexpr LONG k_minimized_height = 28;
constexpr UINT k_state_change = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;

// How far the frame reaches on each side.
LONG frame_edge(const created_window& w) { return client_from_styles(w.rect, w.style).left - w.rect.left; }

MONITORINFO monitor_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info;
}

// The origin of workspace coordinates: the work area's, for a top-level window that is no tool window.
POINT workspace_origin(const created_window& w) {
  if (w.parent || (w.ex_style & WS_EX_TOOLWINDOW)) return POINT{0, 0};
  const MONITORINFO m = monitor_of(w.handle);
  return POINT{m.rcWork.left - m.rcMonitor.left, m.rcWork.top - m.rcMonitor.top};
}

void move_to(HWND window, const RECT& r) {
  SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, k_state_change);
}

void set_state(HWND window, LONG set, LONG clear) {
  change_window(window, [&](created_window& c) { c.style = (c.style & ~clear) | set; });
}

// Remembers the normal rectangle before the window leaves its normal state.
void keep_normal(HWND window) {
  change_window(window, [](created_window& c) {
    if (!(c.style & (WS_MINIMIZE | WS_MAXIMIZE))) c.normal = c.rect;
  });
}

void minimize(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || (w->style & WS_MINIMIZE)) return;
  keep_normal(window);
  change_window(window, [](created_window& c) { c.restore_maximized = (c.style & WS_MAXIMIZE) != 0; });
  set_state(window, WS_MINIMIZE, WS_MAXIMIZE);
  move_to(window, RECT{k_minimized_at, k_minimized_at, k_minimized_at + k_minimized_width,
                       k_minimized_at + k_minimized_height});
}

// `from_minimized`: the window restores to maximised, and the normal rectangle it keeps stays.
void maximize(HWND window, bool from_minimized = false) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || (w->style & WS_MAXIMIZE)) return;
  if (!from_minimized) keep_normal(window);
  const MINMAXINFO sizes = query_min_max_info(window);
  const MONITORINFO m = monitor_of(window);
  const LONG width = std::min(sizes.ptMaxSize.x, sizes.ptMaxTrackSize.x);
  const LONG height = std::min(sizes.ptMaxSize.y, sizes.ptMaxTrackSize.y);
  const LONG left = m.rcMonitor.left + sizes.ptMaxPosition.x;
  const LONG top = m.rcMonitor.top + sizes.ptMaxPosition.y;
  set_state(window, WS_MAXIMIZE, WS_MINIMIZE);
  move_to(window, RECT{left, top, left + width, top + height});
}

void restore(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
  if ((w->style & WS_MINIMIZE) && w->restore_maximized) {
    set_state(window, 0, WS_MINIMIZE);
    change_window(window, [](created_window& c) { c.restore_maximized = false; });
    maximize(window, true);
    return;
  }
  set_state(window, 0, WS_MINIMIZE | WS_MAXIMIZE);
  move_to(window, w->normal);
}

}  // namespace

namespace plx::platform::detail {

MINMAXINFO query_min_max_info(HWND window) {
  MINMAXINFO sizes{};
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return sizes;
  const LONG edge = frame_edge(*w);
  const MONITORINFO m = monitor_of(window);
  sizes.ptMaxSize = POINT{m.rcWork.right - m.rcWork.left + 2 * edge, m.rcWork.bottom - m.rcWork.top + 2 * edge};
  sizes.ptMaxPosition = POINT{m.rcWork.left - m.rcMonitor.left - edge, m.rcWork.top - m.rcMonitor.top - edge};
  sizes.ptMinTrackSize = POINT{k_min_track_width, k_min_track_height};
  sizes.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 2 * edge, GetSystemMetrics(SM_CYSCREEN) + 2 * edge};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&sizes));
  return sizes;
}

bool changes_show_state(int command) {
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMAXIMIZED:
    case SW_SHOWNOACTIVATE:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_FORCEMINIMIZE:
      return true;
    default:
      return false;
  }
}

void change_show_state(HWND window, int command) {
  switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      minimize(window);
      break;
    case SW_SHOWMAXIMIZED:
      maximize(window);
      break;
    default:
      restore(window);
      break;
  }
}

}  // namespace plx::platform::detail

BOOL WINAPI GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WINDOWPLACEMENT out{};
  out.length = sizeof(out);
  out.ptMinPosition = out.ptMaxPosition = POINT{-1, -1};
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    // Another program's window: its rectangle, shown normally.
    if (!GetWindowRect(window, &out.rcNormalPosition)) return FALSE;
    out.showCmd = SW_SHOWNORMAL;
    *placement = out;
    return TRUE;
  }
  const bool minimized = (w->style & WS_MINIMIZE) != 0;
  const bool maximized = (w->style & WS_MAXIMIZE) != 0;
  out.showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  if (minimized && w->restore_maximized) out.flags = WPF_RESTORETOMAXIMIZED;
  if (minimized) out.ptMinPosition = POINT{k_minimized_at, k_minimized_at};
  out.rcNormalPosition = minimized || maximized ? w->normal : w->rect;
  const POINT origin = workspace_origin(*w);
  OffsetRect(&out.rcNormalPosition, -origin.x, -origin.y);
  *placement = out;
  return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return FALSE;
  }
  RECT normal = placement->rcNormalPosition;
  const POINT origin = workspace_origin(*w);
  OffsetRect(&normal, origin.x, origin.y);
  change_window(window, [&](created_window& c) {
    c.normal = normal;
    if (c.style & WS_MINIMIZE) c.restore_maximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
  });
  // A window in its normal state moves there at once; one minimised or maximised keeps it for the restore.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) move_to(window, normal);
  ShowWindow(window, static_cast<int>(placement->showCmd));
  return TRUE;
}
