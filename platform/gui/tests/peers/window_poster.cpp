// Peer program: window_poster <class> <message> <wParam> <lParam> — posts the message to the first window of
// the session with that class. Exit code 0 when posted, 1 when no window has the class, 2 when posting failed.
#include <cwchar>

#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 3;
  const HWND window = FindWindowW(argv[1], nullptr);
  if (!window) return 1;
  const auto message = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0));
  return PostMessageW(window, message, std::wcstoul(argv[3], nullptr, 0), std::wcstol(argv[4], nullptr, 0)) ? 0 : 2;
}
