// Test peer: another program's maximised full-screen window, as a video player shows one: a borderless window
// whose maximised size is its whole monitor (WM_GETMINMAXINFO), made the foreground window.
//   fullscreen_peer maximised <log> <heard> <ready> <stop>
// Logs "window <left> <top> <right> <bottom>" once shown; runs until the stop event, then closes the window.
#include <cwchar>
#include <string>

#include "platform/windows.h"
#include "tests/support/window_peer_side.h"

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETMINMAXINFO) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      info->ptMaxPosition = POINT{monitor.rcMonitor.left, monitor.rcMonitor.top};
      info->ptMaxSize = POINT{monitor.rcMonitor.right - monitor.rcMonitor.left,
                              monitor.rcMonitor.bottom - monitor.rcMonitor.top};
      info->ptMaxTrackSize = info->ptMaxSize;
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6 || std::wcscmp(argv[1], L"maximised") != 0) return 100;
  plx::testing::peer_channels channels;
  if (!channels.open(argv[2], argv[3], argv[4], argv[5])) return 101;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = L"FullScreenPlayer";
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(0, L"FullScreenPlayer", L"player", WS_POPUP, 100, 100, 400, 300, nullptr,
                                      nullptr, nullptr, nullptr);
  if (!window) return 102;
  ShowWindow(window, SW_SHOWMAXIMIZED);
  SetForegroundWindow(window);
  RECT rect{};
  GetWindowRect(window, &rect);
  channels.log.line("window " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                    std::to_string(rect.right) + " " + std::to_string(rect.bottom));
  if (const int r = plx::testing::pump_peer_messages(window, channels.ready, channels.stop); r != 0) return r;
  DestroyWindow(window);
  return 0;
}
