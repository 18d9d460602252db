// Posting, retrieval, dispatch and sending of window and thread messages.
#include "platform/gui/messages/window_messages.h"

#include "platform/gui/messages/window_message_posts.h"
#include "platform/gui/windows/window_input.h"
#include "platform/gui/windows/window_timers.h"

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"

using namespace plx::platform::detail;

namespace {

MSG make_msg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return MSG{window, message, wparam, lparam, GetTickCount(), POINT{0, 0}};
}

// System messages whose parameters carry a pointer: a post would hand the receiver memory its poster frees.
bool sync_only(UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETMINMAXINFO:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_COPYDATA:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
      return true;
    default:
      return false;
  }
}

// The post of a message to a queue, with its failures as the last error.
BOOL post(message_queue* queue, const MSG& msg, DWORD gone_error) {
  switch (queue ? post_to_queue(*queue, msg) : post_result::ended) {
    case post_result::posted:
      return TRUE;
    case post_result::full:
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    case post_result::ended:
      break;
  }
  SetLastError(gone_error);
  return FALSE;
}

// One look at the calling thread's queue in retrieval order.
bool take_message(message_queue& queue, const message_filter& filter, UINT flags, MSG& out) {
  note_look(queue);
  const UINT kinds = flags >> 16;  // PM_QS_*; none: every kind
  look(queue, kinds ? kinds : QS_ALLINPUT | QS_ALLPOSTMESSAGE);
  // Sent messages run only where the retrieval asks for them.
  if (!kinds || (kinds & QS_SENDMESSAGE)) run_sent_messages(queue);
  // A press that activating its window eats is dropped, and the next message taken.
  while ((!kinds || (kinds & QS_POSTMESSAGE)) && take_posted(queue, filter, (flags & PM_REMOVE) != 0, out)) {
    if (!(flags & PM_REMOVE) || note_retrieved_input(out)) return true;
  }
  if ((!kinds || (kinds & QS_PAINT)) && !filter.thread_messages_only()) {
    const HWND to_paint = window_to_paint(queue.thread, filter.window);
    if (to_paint && filter.accepts(to_paint, WM_PAINT)) {
      out = make_msg(to_paint, WM_PAINT, 0, 0);
      return true;
    }
  }
  // Timers come last, when nothing else waits.
  return (!kinds || (kinds & QS_TIMER)) && take_timer(queue, filter, (flags & PM_REMOVE) != 0, out);
}

// The checks GetMessageW and PeekMessageW share; the calling thread's queue when they pass.
std::shared_ptr<message_queue> retrieval_queue(LPMSG msg, const message_filter& filter) {
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  if (filter.window && !filter.thread_messages_only() && !IsWindow(filter.window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return calling_thread_queue();
}

}  // namespace

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == HWND_BROADCAST) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (sync_only(message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  if (!window) {
    return own ? post(own.get(), make_msg(nullptr, message, wparam, lparam), ERROR_INVALID_WINDOW_HANDLE) : FALSE;
  }
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    if (const std::optional<session_window> remote = remote_window(window)) {
      if (deliver_to_remote(*remote, false, message, wparam, lparam, nullptr)) return TRUE;
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // its window or process is gone
      return FALSE;
    }
    return names_other_window(window) ? TRUE : FALSE;
  }
  // A thread that is ending takes no more.
  return post(thread_queue(w->thread).get(), make_msg(window, message, wparam, lparam), ERROR_INVALID_WINDOW_HANDLE);
}

BOOL WINAPI PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  if (sync_only(message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  calling_thread_queue();
  return post(thread_queue(thread_id).get(), make_msg(nullptr, message, wparam, lparam), ERROR_INVALID_THREAD_ID);
}

void WINAPI PostQuitMessage(int exit_code) {
  if (const std::shared_ptr<message_queue> own = calling_thread_queue()) set_quit(*own, exit_code);
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
  const message_filter filter{window, first, last};
  const std::shared_ptr<message_queue> own = retrieval_queue(msg, filter);
  if (!own) return -1;
  for (;;) {
    if (take_message(*own, filter, PM_REMOVE, *msg)) return msg->message == WM_QUIT ? 0 : 1;
    if (wait_for_queue(*own, 0, nullptr, INFINITE) == WAIT_FAILED) return -1;
  }
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  constexpr UINT k_known = PM_REMOVE | PM_NOYIELD | ((QS_ALLINPUT | QS_ALLPOSTMESSAGE) << 16);
  if (remove & ~k_known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  const message_filter filter{window, first, last};
  const std::shared_ptr<message_queue> own = retrieval_queue(msg, filter);
  return own && take_message(*own, filter, remove, *msg) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The character comes next: before whatever else waits.
      if (const wchar_t c = character_of(*msg)) {
        if (const std::shared_ptr<message_queue> own = calling_thread_queue()) {
          MSG character = *msg;
          character.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
          character.wParam = static_cast<WPARAM>(c);
          post_to_queue(*own, character, true);
        }
      }
      return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A timer's procedure is called only for a live timer of this thread, never for any address lParam holds.
  if (msg->message == WM_TIMER && msg->lParam) {
    const std::shared_ptr<message_queue> own = calling_thread_queue();
    if (!own || !has_timer_proc(*own, msg->hwnd, msg->wParam, msg->lParam)) return 0;
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  const std::optional<created_window> w = find_created_window(msg->hwnd);
  if (!w) {
    names_other_window(msg->hwnd);
    return 0;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return call_window_procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == HWND_BROADCAST) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const std::shared_ptr<message_queue> own = calling_thread_queue();
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    names_other_window(window);
    return 0;
  }
  if (w->thread == GetCurrentThreadId()) return call_window_procedure(window, message, wparam, lparam);
  const std::shared_ptr<message_queue> target = thread_queue(w->thread);
  if (!own || !target) return 0;
  const std::shared_ptr<sent_message> sent = make_sent_message(window, message, wparam, lparam, own);
  if (!queue_sent_message(*target, sent)) return 0;
  // Messages sent to this thread meanwhile run here, so that two threads sending to each other both go on.
  for (;;) {
    run_sent_messages(*own);
    if (sent->done.load(std::memory_order_acquire)) return sent->result;
    if (wait_for_queue(*own, 0, nullptr, INFINITE) == WAIT_FAILED) return 0;
  }
}
