// Peer program: tray_holder <uid> <tip> <ready event> <stop event> — adds a notification-area icon of that uID
// and tip (stock application icon, callback message 0x8001) to a window of its own, signals the ready event and
// waits for the stop event, or to be killed. Exit code 0; 100 and up for what failed.
#include <cwchar>
#include <cstdlib>

#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 100;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = L"Plx.Test.TrayHolder";
  if (!RegisterClassW(&window_class)) return 101;
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"tray holder", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 102;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 0));
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = 0x8001;
  data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  std::wcsncpy(data.szTip, argv[2], 127);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return 103;
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  const HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
  if (!ready || !stop || !SetEvent(ready)) return 104;
  if (WaitForSingleObject(stop, INFINITE) != WAIT_OBJECT_0) return 105;
  DestroyWindow(window);
  return 0;
}
