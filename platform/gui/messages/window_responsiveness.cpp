// A thread's active window, the hung test and sends that answer through a callback in the sender's thread.
#include "platform/gui/messages/window_responsiveness.h"

#include <memory>
#include <optional>

#include "platform/base/errors.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/windows/input_routing.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/machine/time/time.h"
#include "platform/processes/threads/threads.h"

using namespace plx::platform::detail;

namespace {

constexpr ULONGLONG k_hung_after_ms = 5000;

}  // namespace

BOOL WINAPI SendMessageCallbackW(HWND window, UINT message, WPARAM wparam, LPARAM lparam, SENDASYNCPROC callback,
                                 ULONG_PTR data) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    if (!names_other_window(window)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->thread == GetCurrentThreadId()) {
    const LRESULT result = SendMessageW(window, message, wparam, lparam);
    if (callback) callback(window, message, data, result);
    return TRUE;
  }
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  const std::shared_ptr<message_queue> target = thread_queue(w->thread);
  if (!own || !target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const std::shared_ptr<sent_message> sent = make_sent_message(window, message, wparam, lparam, own);
  sent->callback = callback;
  sent->callback_data = data;
  if (!queue_sent_message(*target, sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI IsHungAppWindow(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || w->thread == GetCurrentThreadId()) return FALSE;
  const std::shared_ptr<message_queue> queue = thread_queue(w->thread);
  if (!queue) return FALSE;
  const bool waiting = has_posted(*queue) || has_sent(*queue);
  return waiting && GetTickCount64() - queue->last_look.load() >= k_hung_after_ms ? TRUE : FALSE;
}

BOOL WINAPI GetGUIThreadInfo(DWORD thread, PGUITHREADINFO info) {
  if (!info || info->cbSize != sizeof(GUITHREADINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD id = thread == 0 ? GetCurrentThreadId() : thread;
  *info = GUITHREADINFO{};
  info->cbSize = sizeof(GUITHREADINFO);
  info->hwndActive = thread_active(id);
  if (!info->hwndActive) {
    // The thread's topmost visible top-level window (EnumWindows goes in z-order).
    struct search {
      DWORD thread;
      HWND found;
    } s{id, nullptr};
    EnumWindows(
        [](HWND candidate, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<search*>(p);
          const std::optional<created_window> w = find_created_window(candidate);
          if (!w || w->thread != s->thread || !IsWindowVisible(candidate)) return TRUE;
          s->found = candidate;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    info->hwndActive = s.found;
  }
  info->hwndFocus = thread_focus(id);
  info->hwndCapture = thread_capture(id);
  return TRUE;
}
