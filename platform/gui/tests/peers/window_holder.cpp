// Peer program: window_holder <class> <shutdown level> <refuse 0|1> <reason|-> <ready event> <stop event> —
// holds a window of the class at that shutdown level, registers the reason ("-": none), answers
// WM_QUERYENDSESSION with 0 when it refuses, signals the ready event and pumps messages until the stop event is
// set. Exit code: how many times the end of the session was asked.
#include <cwchar>

#include "platform/windows.h"

namespace {

int g_asked = 0;
bool g_refuse = false;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QUERYENDSESSION) {
    ++g_asked;
    return g_refuse ? 0 : 1;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) return 100;
  SetProcessShutdownParameters(std::wcstoul(argv[2], nullptr, 0), 0);
  g_refuse = std::wcscmp(argv[3], L"1") == 0;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = argv[1];
  if (!RegisterClassW(&window_class)) return 101;
  const HWND window = CreateWindowExW(0, argv[1], L"holder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                      nullptr, nullptr);
  if (!window) return 102;
  if (std::wcscmp(argv[4], L"-") != 0 && !ShutdownBlockReasonCreate(window, argv[4])) return 103;
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[5]);
  const HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, argv[6]);
  if (!ready || !stop || !SetEvent(ready)) return 104;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_FAILED) return 105;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DestroyWindow(window);
  return g_asked;
}
