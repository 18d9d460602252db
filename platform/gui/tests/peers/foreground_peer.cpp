// Peer program: foreground_peer <class> <ready event> <stop event> <grant> — makes an input event, brings a
// window of the class to the foreground, lets the process <grant> names take it ("-": none, "any": every
// process, "own": itself, else a process id), signals the ready event and pumps messages until the stop event is set.
// Exit code: 0, or where it failed (102 the window, 103 the foreground, 104 the grant, 105 the events).
#include <cwchar>
#include <string>

#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 100;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = argv[1];
  if (!RegisterClassW(&window_class)) return 101;
  const HWND window = CreateWindowExW(0, argv[1], L"peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
  if (!window) return 102;
  // The user works in this program: its input is the session's last.
  keybd_event(VK_SHIFT, 0, 0, 0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  if (!SetForegroundWindow(window) || GetForegroundWindow() != window) return 103;
  const std::wstring grant = argv[4];
  if (grant != L"-") {
    const DWORD process = grant == L"any"   ? ASFW_ANY
                          : grant == L"own" ? GetCurrentProcessId()
                                            : static_cast<DWORD>(std::wcstoul(grant.c_str(), nullptr, 10));
    if (!AllowSetForegroundWindow(process)) return 104;
  }
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  const HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !stop || !SetEvent(ready)) return 105;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_FAILED) return 106;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DestroyWindow(window);
  return 0;
}
