// Mouse input: the cursor, where a mouse event goes, the messages it makes, double clicks and the loops that
// move a window by its caption and size it by its frame.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/windows/input_routing.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_input.h"
#include "platform/gui/windows/window_placement.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/machine/time/time.h"

using namespace plx::platform::detail;

namespace {

constexpr DWORD k_double_click_ms = 500;
constexpr LONG k_double_click_box = 4;  // the second press lies within this square around the first

struct mouse_state {
  std::mutex lock;
  POINT cursor{};
  HWND last_window = nullptr;  // the last press, for double clicks
  UINT last_button = 0;
  DWORD last_time = 0;
  POINT last_point{};
};

mouse_state& mouse() {
  static auto* m = new mouse_state;
  return *m;
}

WPARAM key_flags() {
  WPARAM flags = 0;
  if (key_held(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (key_held(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (key_held(VK_SHIFT)) flags |= MK_SHIFT;
  if (key_held(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// Whether the window or one of its parents is disabled.
bool disabled_tree(HWND window) {
  for (std::optional<created_window> w = find_created_window(window); w;
       w = w->parent ? find_created_window(w->parent) : std::nullopt) {
    if (w->style & WS_DISABLED) return true;
  }
  return false;
}

// Whether this press makes a double click with the one before; remembers it otherwise.
bool double_click(HWND window, UINT button, DWORD time, POINT p) {
  mouse_state& m = mouse();
  std::lock_guard<std::mutex> g(m.lock);
  const bool twice = m.last_window == window && m.last_button == button && time - m.last_time <= k_double_click_ms &&
                     std::abs(p.x - m.last_point.x) <= k_double_click_box / 2 &&
                     std::abs(p.y - m.last_point.y) <= k_double_click_box / 2;
  m.last_window = twice ? nullptr : window;
  m.last_button = button;
  m.last_time = time;
  m.last_point = p;
  return twice;
}

// One button transition or move at the cursor: `client` is the client message, the non-client one is
// `client` - (WM_MOUSEMOVE - WM_NCMOUSEMOVE).
void deliver(UINT client, UINT button, DWORD time) {
  const POINT p = cursor_position();
  const HWND capture = any_capture();
  // The cursor is over the windows of the session's input desktop, whichever desktop the sender is on.
  const HWND target = capture ? capture : window_from_point_on(input_desktop_id(), p);
  if (!target || disabled_tree(target)) return;  // a disabled window gets no input
  const LRESULT hit = capture ? HTCLIENT : SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  const bool press = client == WM_LBUTTONDOWN || client == WM_RBUTTONDOWN;
  const bool twice = press && double_click(target, button, time, p);
  const std::optional<created_window> w = find_created_window(target);
  if (!w) return;
  if (hit == HTCLIENT) {
    UINT message = client;
    if (twice && (w->class_style & CS_DBLCLKS)) message = client + 2;  // WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK
    post_input(target, message, key_flags(), MAKELPARAM(p.x - w->client.left, p.y - w->client.top), time);
  } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
    UINT message = client - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    if (twice) message += 2;  // the non-client double click needs no class style
    post_input(target, message, static_cast<WPARAM>(hit), MAKELPARAM(p.x, p.y), time);
  }
}

bool sizing_code(WPARAM hit) {
  return hit >= static_cast<WPARAM>(HTLEFT) && hit <= static_cast<WPARAM>(HTBOTTOMRIGHT);
}

// `from` with the edges the sizing code names moved by `d`, each dimension kept within the tracking sizes.
RECT sized(const RECT& from, WPARAM hit, POINT d, const MINMAXINFO& sizes) {
  const auto code = static_cast<LRESULT>(hit);
  const bool left = code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
  const bool right = code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT;
  const bool top = code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
  const bool bottom = code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
  const auto bound = [](LONG size, LONG least, LONG most) { return std::clamp(size, least, std::max(least, most)); };
  RECT r = from;
  if (left || right) {
    const LONG width = bound(from.right - from.left + (left ? -d.x : d.x), sizes.ptMinTrackSize.x,
                             sizes.ptMaxTrackSize.x);
    if (left) r.left = from.right - width;
    if (right) r.right = from.left + width;
  }
  if (top || bottom) {
    const LONG height = bound(from.bottom - from.top + (top ? -d.y : d.y), sizes.ptMinTrackSize.y,
                              sizes.ptMaxTrackSize.y);
    if (top) r.top = from.bottom - height;
    if (bottom) r.bottom = from.top + height;
  }
  return r;
}

// The loop of a press on the caption (HTCAPTION: the window follows the cursor) or on a thick frame (a
// sizing code: the edges it names follow, within the tracking sizes WM_GETMINMAXINFO gives once at the
// start) until the left button comes up.
void track_loop(HWND window, WPARAM hit, POINT start) {
  RECT from{};
  GetWindowRect(window, &from);
  const bool sizing = sizing_code(hit);
  const MINMAXINFO sizes = sizing ? query_min_max_info(window) : MINMAXINFO{};
  SetCapture(window);
  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  MSG msg{};
  while (GetCapture() == window) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!key_held(VK_LBUTTON)) break;  // released: its event went elsewhere before the capture was set
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the loop above ours ends too
        break;
      }
    } else if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Events that entered before the capture was set came as their non-client forms.
    const bool moves = msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE;
    const bool ends = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
    if (msg.hwnd == window && (moves || ends)) {
      const POINT d{msg.pt.x - start.x, msg.pt.y - start.y};
      if (sizing) {
        const RECT r = sized(from, hit, d, sizes);
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        SetWindowPos(window, nullptr, from.left + d.x, from.top + d.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (ends) break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (GetCapture() == window) ReleaseCapture();
  SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

namespace plx::platform::detail {

POINT cursor_position() {
  std::lock_guard<std::mutex> g(mouse().lock);
  return mouse().cursor;
}

void enter_mouse(const MOUSEINPUT& event) {
  note_input_made();
  const DWORD time = event.time ? event.time : GetTickCount();
  if (event.dwFlags & MOUSEEVENTF_MOVE) {
    {
      mouse_state& m = mouse();
      std::lock_guard<std::mutex> g(m.lock);
      if (event.dwFlags & MOUSEEVENTF_ABSOLUTE) {
        m.cursor.x = static_cast<LONG>(static_cast<std::int64_t>(event.dx) * GetSystemMetrics(SM_CXSCREEN) / 65536);
        m.cursor.y = static_cast<LONG>(static_cast<std::int64_t>(event.dy) * GetSystemMetrics(SM_CYSCREEN) / 65536);
      } else {
        m.cursor.x += event.dx;
        m.cursor.y += event.dy;
      }
      m.cursor.x = std::clamp<LONG>(m.cursor.x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
      m.cursor.y = std::clamp<LONG>(m.cursor.y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    deliver(WM_MOUSEMOVE, 0, time);
  }
  struct transition {
    DWORD flag;
    BYTE vk;
    bool down;
    UINT message;
  };
  static constexpr transition k_buttons[] = {
      {MOUSEEVENTF_LEFTDOWN, VK_LBUTTON, true, WM_LBUTTONDOWN},
      {MOUSEEVENTF_LEFTUP, VK_LBUTTON, false, WM_LBUTTONUP},
      {MOUSEEVENTF_RIGHTDOWN, VK_RBUTTON, true, WM_RBUTTONDOWN},
      {MOUSEEVENTF_RIGHTUP, VK_RBUTTON, false, WM_RBUTTONUP},
  };
  for (const transition& t : k_buttons) {
    if (!(event.dwFlags & t.flag)) continue;
    press_button(t.vk, t.down);
    deliver(t.message, t.vk, time);
  }
}

bool default_mouse_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  if (message == WM_NCLBUTTONDOWN) {
    if (wparam == static_cast<WPARAM>(HTCAPTION) || sizing_code(wparam)) {
      track_loop(window, wparam, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    }
    return true;
  }
  if (message == WM_NCLBUTTONDBLCLK) {
    if (wparam == static_cast<WPARAM>(HTCAPTION)) {
      SendMessageW(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lparam);
    }
    return true;
  }
  return false;
}

}  // namespace plx::platform::detail

void WINAPI mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extra) {
  enter_mouse(MOUSEINPUT{static_cast<LONG>(dx), static_cast<LONG>(dy), data, flags, 0, extra});
}

BOOL WINAPI SetCursorPos(int x, int y) {
  mouse_state& m = mouse();
  std::lock_guard<std::mutex> g(m.lock);
  m.cursor = POINT{std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1), std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1)};
  return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *point = cursor_position();
  return TRUE;
}
