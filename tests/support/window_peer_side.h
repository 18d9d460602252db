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

// The peer's end of the channels its command line names (log file, semaphore, ready and stop events; "-" for
// the three names when a person runs it): false when one cannot be opened.
struct peer_channels {
  peer_log log;
  HANDLE ready = nullptr;
  HANDLE stop = nullptr;

  bool open(const wchar_t* log_file, const wchar_t* heard, const wchar_t* ready_event, const wchar_t* stop_event) {
    log.file = CreateFileW(log_file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool by_hand = std::wstring(heard) == L"-" && std::wstring(ready_event) == L"-" &&
                         std::wstring(stop_event) == L"-";
    if (!by_hand) {
      log.heard = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, heard);
      ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event);
      stop = OpenEventW(SYNCHRONIZE, FALSE, stop_event);
    }
    return log.file != INVALID_HANDLE_VALUE && (by_hand || (log.heard && ready && stop));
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
