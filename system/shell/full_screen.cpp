// Full-screen detection and the user's notification state.
#include "system/shell/full_screen.h"

#include <cwctype>
#include <string>

#include "platform/com/com.h"
#include "platform/modules/modules.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::systools {

namespace {

using monitor_from_window_t = HMONITOR(WINAPI*)(HWND, DWORD);
using get_monitor_info_t = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

struct desktop_functions {
  HWND desktop = nullptr;
  monitor_from_window_t monitor_from_window = nullptr;
  get_monitor_info_t get_monitor_info = nullptr;
  bool have_monitors = false;
};

// Looked up once: systems before Windows 2000 lack the monitor functions.
const desktop_functions& functions() {
  static const desktop_functions f = [] {
    desktop_functions out;
    out.desktop = GetDesktopWindow();
    if (const HMODULE user32 = GetModuleHandleW(L"USER32.DLL")) {
      out.monitor_from_window = reinterpret_cast<monitor_from_window_t>(
          reinterpret_cast<void (*)()>(GetProcAddress(user32, "MonitorFromWindow")));
      out.get_monitor_info = reinterpret_cast<get_monitor_info_t>(
          reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetMonitorInfoW")));
    }
    out.have_monitors = out.monitor_from_window && out.get_monitor_info;
    return out;
  }();
  return f;
}

HWND last_full_screen = nullptr;
HMONITOR last_monitor = nullptr;  // the monitor it covered when found

HMONITOR monitor_of(HWND window) {
  const desktop_functions& f = functions();
  return f.have_monitors ? f.monitor_from_window(window, MONITOR_DEFAULTTONEAREST) : nullptr;
}

bool qualifies(HWND window) { return IsWindowVisible(window) && IsFullScreenWindow(monitor_of(window), window); }

bool equals_ignoring_case(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

bool is_foreground_program(HWND window) {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return false;
  if (GetWindowThreadProcessId(window, nullptr) == GetWindowThreadProcessId(foreground, nullptr)) return true;
  for (HWND at = foreground; at; at = GetParent(at)) {
    if (at == window) return true;
  }
  return false;
}

}  // namespace

bool IsFullScreenWindow(HMONITOR monitor, HWND window) {
  const desktop_functions& f = functions();
  if (window == f.desktop) return false;

  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (f.have_monitors && monitor && f.get_monitor_info(monitor, &info)) screen = info.rcMonitor;

  RECT rect{};
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  if ((style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME)) {
    // A framed window is judged by its client area: maximised, its frame lies beyond the monitor.
    GetClientRect(window, &rect);
    POINT origin{rect.left, rect.top};
    ClientToScreen(window, &origin);
    rect = RECT{origin.x, origin.y, origin.x + rect.right - rect.left, origin.y + rect.bottom - rect.top};
  } else {
    GetWindowRect(window, &rect);
  }
  RECT both{};
  UnionRect(&both, &screen, &rect);
  if (!EqualRect(&both, &rect)) return false;

  if (!is_foreground_program(window)) return false;

  wchar_t class_name[257] = {};
  GetClassNameW(window, class_name, 257);
  for (const wchar_t* shell : {L"Progman", L"WorkerW", L"SysListView32"}) {
    if (equals_ignoring_case(class_name, shell)) return false;
  }

  RECT region{};
  if (GetWindowRgnBox(window, &region) != ERROR_REGION) return EqualRect(&region, &both) != FALSE;
  return true;
}

HWND FindFullScreenWindow() {
  functions();
  if (last_full_screen && IsWindow(last_full_screen) && monitor_of(last_full_screen) == last_monitor &&
      qualifies(last_full_screen))
    return last_full_screen;
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        if (!qualifies(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  last_full_screen = found;
  last_monitor = found ? monitor_of(found) : nullptr;
  return found;
}

bool GetUserNotificationState() {
  QUERY_USER_NOTIFICATION_STATE state{};
  if (FAILED(SHQueryUserNotificationState(&state))) return FindFullScreenWindow() != nullptr;
  return state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE;
}

}  // namespace plx::systools
