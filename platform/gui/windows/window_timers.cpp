// SetTimer and KillTimer over the calling thread's queue, where retrieval takes the timers' WM_TIMER.
#include "platform/gui/windows/window_timers.h"

#include <algorithm>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_table.h"
#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"

using namespace plx::platform::detail;

namespace {

// The window's timers live in the calling thread's queue, so it must be a live window of that thread.
bool own_window(HWND window) {
  if (!window) return true;
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (!own_window(window)) return 0;
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  if (!own) return 0;
  const UINT period = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  return set_queue_timer(*own, window, id, period, reinterpret_cast<LPARAM>(proc));
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  if (!own || !kill_queue_timer(*own, window, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
