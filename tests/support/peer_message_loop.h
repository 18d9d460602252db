// The peer side of the window peers (tests/support/window_peer.h): once the windows are shown, signal the
// ready event and pump messages until the stop event is set; without events (a person trying the window
// commands by hand) pump them until `window` is destroyed.
//
// Thread safety: the thread of the peer's windows.
#pragma once

#include "platform/windows.h"

namespace plx::testing {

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
