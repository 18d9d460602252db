// The peer side of the window peers (tests/support/window_peer.h): the log, one line each, announced on the
// semaphore; and once the windows are shown, the ready event signalled and messages pumped until the stop
// event is set, or without events (a person trying the window commands by hand) until `window` is destroyed.
//
// Thread safety: the thread of the peer's windows.
#pragma once

#include <string>

#include "platform/windows.h"

namespace plx::testing {

struct peer_log {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE heard = nullptr;  // none when a person runs the peer

  void line(const std::string& text) const {
    const std::string with_end = text + "\n";
    DWORD written = 0;
    WriteFile(file, with_end.data(), static_cast<DWORD>(with_end.size()), &written, nullptr);
    FlushFileBuffers(file);
    if (heard) ReleaseSemaphore(heard, 1, nullptr);
  }
};

// 0 when it ended as asked; 104 when the ready event cannot be set, 105 when waiting failed.
inline int pump_peer_messages(HWND window, HANDLE ready, HANDLE stop) {
  MSG msg;
  if (!ready && !stop) {
    while (IsWindow(window) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return 0;
  }
  if (!SetEvent(ready)) return 104;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return 0;
    if (woke == WAIT_FAILED) return 105;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace plx::testing
