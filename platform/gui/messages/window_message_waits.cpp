// Waits that wake for kernel objects and for input in the calling thread's message queue alike: the queue's
// event is one more object of an ordinary wait, set whenever something arrives for the thread.
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_table.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "platform/gui/messages/window_messages.h"

using namespace plx::platform::detail;

namespace {

constexpr DWORD k_known_mask = QS_ALLINPUT | QS_ALLPOSTMESSAGE;
constexpr DWORD k_known_flags = MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE;

// Input of the mask in the queue: any there is (`available`), else only what is new since the thread looked.
bool input_waiting(message_queue& queue, DWORD mask, bool available) {
  const UINT fresh = available ? mask : new_input(queue) & mask;
  if ((fresh & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && has_posted(queue)) return true;
  if ((fresh & QS_SENDMESSAGE) && has_sent(queue)) return true;
  if ((fresh & QS_TIMER) && has_elapsed_timer(queue)) return true;
  return (fresh & QS_PAINT) && window_to_paint(queue.thread, nullptr);
}

DWORD fail(DWORD error) {
  SetLastError(error);
  return WAIT_FAILED;
}

DWORD wait_for_input(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD mask, DWORD flags) {
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles) || (mask & ~k_known_mask) || (flags & ~k_known_flags)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (flags & MWMO_WAITALL) return fail(ERROR_NOT_SUPPORTED);
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  if (!own) return WAIT_FAILED;
  const bool infinite = milliseconds == INFINITE;
  const ULONGLONG deadline = infinite ? 0 : GetTickCount64() + milliseconds;
  for (;;) {
    // Without QS_SENDMESSAGE the thread does not take sent messages: their senders wait on.
    if ((mask & QS_SENDMESSAGE) && run_sent_messages(*own)) return WAIT_OBJECT_0 + count;
    if (input_waiting(*own, mask, (flags & MWMO_INPUTAVAILABLE) != 0)) return WAIT_OBJECT_0 + count;
    DWORD left = INFINITE;
    if (!infinite) {
      const ULONGLONG now = GetTickCount64();
      left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    // The queue's event also wakes for input outside the mask; the loop looks again.
    const DWORD result = wait_for_queue(*own, count, handles, left);
    if (result != WAIT_OBJECT_0 + count) return result;
  }
}

}  // namespace

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                       DWORD wake_mask) {
  return wait_for_input(count, handles, milliseconds, wake_mask, wait_all ? MWMO_WAITALL : 0);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake_mask,
                                         DWORD flags) {
  return wait_for_input(count, handles, milliseconds, wake_mask, flags);
}
