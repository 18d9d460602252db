// The threads' message queues: the registry by thread id, the posted and sent lists, the wake event and the
// end of a queue.
#include "platform/gui/detail/message_queues.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_owner.h"
#include "platform/processes/detail/thread_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/messages/window_message_posts.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"

namespace plx::platform::detail {

namespace {

struct queue_registry {
  std::mutex lock;  // guards the map and every queue's lists and flags
  std::unordered_map<DWORD, std::shared_ptr<message_queue>> queues;
};

queue_registry& registry() {
  static auto* r = new queue_registry;  // threads may end during static destruction
  return *r;
}

// The queues' events live in the machine being left; its threads start afresh on the next one.
const bool k_registered = [] {
  register_detach_hook([] {
    std::unordered_map<DWORD, std::shared_ptr<message_queue>> dropped;
    queue_registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    dropped.swap(r.queues);
  });
  return true;
}();

thread_local bool t_exit_hooked = false;

// An auto-reset event held without a handle, so that no handle value of a later machine can be mistaken for it.
std::shared_ptr<object> make_wake_event() {
  const HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!h) return nullptr;
  std::shared_ptr<object> event = lookup_handle(h);
  remove_handle(h);
  return event;
}

}  // namespace

bool message_filter::accepts(HWND target, UINT message) const {
  if (thread_messages_only() ? target != nullptr : window && target != window) return false;
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

std::shared_ptr<message_queue> calling_thread_queue() {
  (void)k_registered;
  const DWORD thread = GetCurrentThreadId();
  queue_registry& r = registry();
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.queues.find(thread);
    if (it != r.queues.end()) return it->second;
  }
  auto queue = std::make_shared<message_queue>();
  queue->thread = thread;
  note_look(*queue);
  queue->wake = make_wake_event();  // outside the queues' lock: it takes the kernel lock
  if (!queue->wake) return nullptr;
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.queues.emplace(thread, queue);
  }
  if (!t_exit_hooked) {
    t_exit_hooked = true;
    at_thread_exit(end_thread_windows);  // threads of CreateThread run it earlier, before their handle is signalled
  }
  return queue;
}

std::shared_ptr<message_queue> thread_queue(DWORD thread) {
  queue_registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.queues.find(thread);
  return it == r.queues.end() ? nullptr : it->second;
}

void wake_queue(const message_queue& queue) { signal_event_object(queue.wake); }

void wake_thread(DWORD thread, UINT kinds) {
  const std::shared_ptr<message_queue> queue = thread_queue(thread);
  if (!queue) return;
  {
    std::lock_guard<std::mutex> g(registry().lock);
    queue->new_input |= kinds;
  }
  wake_queue(*queue);
}

post_result post_to_queue(message_queue& queue, const MSG& msg, bool first) {
  {
    std::lock_guard<std::mutex> g(registry().lock);
    if (queue.ended) return post_result::ended;
    if (queue.posted.size() >= k_posted_message_limit) return post_result::full;
    if (first) {
      queue.posted.push_front(msg);
    } else {
      queue.posted.push_back(msg);
    }
    queue.new_input |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  wake_queue(queue);
  return post_result::posted;
}

void set_quit(message_queue& queue, int exit_code) {
  {
    std::lock_guard<std::mutex> g(registry().lock);
    queue.quit = true;
    queue.quit_code = exit_code;
    queue.new_input |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  wake_queue(queue);
}

bool take_posted(message_queue& queue, const message_filter& filter, bool remove, MSG& out) {
  std::lock_guard<std::mutex> g(registry().lock);
  auto it = std::find_if(queue.posted.begin(), queue.posted.end(),
                         [&](const MSG& m) { return filter.accepts(m.hwnd, m.message); });
  if (it != queue.posted.end()) {
    out = *it;
    if (remove) queue.posted.erase(it);
    return true;
  }
  if (!queue.quit) return false;
  out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, GetTickCount(), POINT{0, 0}};
  if (remove) queue.quit = false;
  return true;
}

bool has_posted(message_queue& queue) {
  std::lock_guard<std::mutex> g(registry().lock);
  return !queue.posted.empty() || queue.quit;
}

bool has_sent(message_queue& queue) {
  std::lock_guard<std::mutex> g(registry().lock);
  return !queue.sent.empty();
}

UINT new_input(message_queue& queue) {
  std::lock_guard<std::mutex> g(registry().lock);
  return queue.new_input;
}

void look(message_queue& queue, UINT kinds) {
  std::lock_guard<std::mutex> g(registry().lock);
  queue.new_input &= ~kinds;
}

std::shared_ptr<sent_message> make_sent_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                                std::shared_ptr<message_queue> sender) {
  auto sent = std::make_shared<sent_message>();
  sent->window = window;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = std::move(sender);
  return sent;
}

bool queue_sent_message(message_queue& target, const std::shared_ptr<sent_message>& message) {
  {
    std::lock_guard<std::mutex> g(registry().lock);
    if (target.ended) return false;
    target.sent.push_back(message);
    target.new_input |= QS_SENDMESSAGE;
  }
  wake_queue(target);
  return true;
}

void answer_sent_message(const std::shared_ptr<sent_message>& message, LRESULT result) {
  message->result = result;
  if (message->callback && message->sender) {
    std::lock_guard<std::mutex> g(registry().lock);
    if (!message->sender->ended) {
      message->sender->callbacks.push_back(
          answered_callback{message->callback, message->window, message->message, message->callback_data, result});
      message->sender->new_input |= QS_SENDMESSAGE;
    }
  }
  message->done.store(true, std::memory_order_release);
  if (message->sender) wake_queue(*message->sender);
}

void note_look(message_queue& queue) { queue.last_look.store(GetTickCount64()); }

bool run_sent_messages(message_queue& queue) {
  note_look(queue);
  bool ran = false;
  for (;;) {
    std::shared_ptr<sent_message> message;
    {
      std::lock_guard<std::mutex> g(registry().lock);
      if (queue.sent.empty()) break;
      message = queue.sent.front();
      queue.sent.pop_front();
    }
    // Should the thread end inside the procedure, the unwinding answers 0.
    struct answer_on_unwind {
      std::shared_ptr<sent_message> message;
      ~answer_on_unwind() {
        if (message) answer_sent_message(message, 0);
      }
    } guard{message};
    if (message->task) {
      guard.message = nullptr;
      message->task();
      answer_sent_message(message, 0);
      ran = true;
      continue;
    }
    // The window may have been destroyed since the message was sent.
    const std::optional<created_window> w = find_created_window(message->window);
    const LRESULT result =
        w && w->thread == queue.thread && !w->destroying
            ? call_window_procedure(message->window, message->message, message->wparam, message->lparam)
            : 0;
    guard.message = nullptr;
    answer_sent_message(message, result);
    ran = true;
  }
  for (;;) {
    answered_callback answered;
    {
      std::lock_guard<std::mutex> g(registry().lock);
      if (queue.callbacks.empty()) break;
      answered = queue.callbacks.front();
      queue.callbacks.pop_front();
    }
    answered.callback(answered.window, answered.message, answered.data, answered.result);
    ran = true;
  }
  return ran;
}

namespace {

std::deque<queue_timer>::iterator find_timer(message_queue& queue, HWND window, UINT_PTR id) {
  return std::find_if(queue.timers.begin(), queue.timers.end(),
                      [&](const queue_timer& t) { return t.window == window && t.id == id; });
}

// Announces the timers elapsed by `now` that were not yet (QS_TIMER input); the time until the next one that
// has not elapsed, INFINITE when none, 0 when one was announced.
DWORD announce_timers(message_queue& queue, ULONGLONG now) {
  std::lock_guard<std::mutex> g(registry().lock);
  bool announced = false;
  ULONGLONG next = ~ULONGLONG{0};
  for (queue_timer& t : queue.timers) {
    if (t.announced) continue;
    if (t.due <= now) {
      t.announced = announced = true;
    } else {
      next = std::min(next, t.due);
    }
  }
  if (announced) {
    queue.new_input |= QS_TIMER;
    return 0;
  }
  return next == ~ULONGLONG{0} ? INFINITE : static_cast<DWORD>(std::min<ULONGLONG>(next - now, INFINITE - 1));
}

}  // namespace

UINT_PTR set_queue_timer(message_queue& queue, HWND window, UINT_PTR id, UINT period, LPARAM proc) {
  const ULONGLONG due = GetTickCount64() + period;
  {
    std::lock_guard<std::mutex> g(registry().lock);
    auto it = find_timer(queue, window, id);
    if (!window && it == queue.timers.end()) {
      // A new id on the thread, never 0 and none its live timers hold.
      do {
        id = ++queue.last_thread_timer_id;
      } while (id == 0 || find_timer(queue, nullptr, id) != queue.timers.end());
      it = queue.timers.end();
    }
    if (it == queue.timers.end()) it = queue.timers.insert(queue.timers.end(), queue_timer{window, id});
    it->period = period;
    it->proc = proc;
    it->due = due;
    it->announced = false;
  }
  wake_queue(queue);  // a wait under way takes the new due time into account
  return id;
}

bool kill_queue_timer(message_queue& queue, HWND window, UINT_PTR id) {
  std::lock_guard<std::mutex> g(registry().lock);
  auto it = find_timer(queue, window, id);
  if (it == queue.timers.end()) return false;
  queue.timers.erase(it);
  return true;
}

bool take_timer(message_queue& queue, const message_filter& filter, bool remove, MSG& out) {
  const ULONGLONG now = GetTickCount64();
  std::lock_guard<std::mutex> g(registry().lock);
  auto first = queue.timers.end();
  for (auto it = queue.timers.begin(); it != queue.timers.end(); ++it) {
    if (it->due <= now && filter.accepts(it->window, WM_TIMER) && (first == queue.timers.end() || it->due < first->due)) {
      first = it;
    }
  }
  if (first == queue.timers.end()) return false;
  out = MSG{first->window, WM_TIMER, first->id, first->proc, static_cast<DWORD>(now), POINT{0, 0}};
  if (remove) {
    // One WM_TIMER however late: a timer more than a period late starts its period afresh.
    first->due = first->due + first->period > now ? first->due + first->period : now + first->period;
    first->announced = false;
  }
  return true;
}

bool has_elapsed_timer(message_queue& queue) {
  const ULONGLONG now = GetTickCount64();
  std::lock_guard<std::mutex> g(registry().lock);
  return std::any_of(queue.timers.begin(), queue.timers.end(), [&](const queue_timer& t) { return t.due <= now; });
}

bool has_timer_proc(message_queue& queue, HWND window, UINT_PTR id, LPARAM proc) {
  std::lock_guard<std::mutex> g(registry().lock);
  auto it = find_timer(queue, window, id);
  return it != queue.timers.end() && it->proc == proc;
}

std::vector<queue_timer> queue_timers(message_queue& queue) {
  std::lock_guard<std::mutex> g(registry().lock);
  return std::vector<queue_timer>(queue.timers.begin(), queue.timers.end());
}

DWORD wait_for_queue(message_queue& queue, DWORD count, const HANDLE* handles, DWORD milliseconds) {
  const bool infinite = milliseconds == INFINITE;
  const ULONGLONG deadline = infinite ? 0 : GetTickCount64() + milliseconds;
  // The event gets a handle for the length of one wait only.
  const HANDLE wake = insert_handle(queue.wake);
  if (!wake) return WAIT_FAILED;
  std::vector<HANDLE> list(handles, handles + count);
  list.push_back(wake);
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    DWORD left = infinite ? INFINITE : now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD to_timer = announce_timers(queue, now);
    if (to_timer == 0) {
      result = WAIT_OBJECT_0 + count;  // a timer elapsed: the queue has input
      break;
    }
    const bool timer_first = to_timer != INFINITE && (infinite || to_timer < left);
    if (timer_first) left = to_timer;
    result = WaitForMultipleObjects(count + 1, list.data(), FALSE, left);
    // Timed out for a timer before the caller's time: the timer is announced on the next round.
    if (result != WAIT_TIMEOUT || !timer_first) break;
  }
  const DWORD error = GetLastError();
  remove_handle(wake);
  SetLastError(error);
  return result;
}

void drop_window_messages(DWORD thread, HWND window) {
  const std::shared_ptr<message_queue> queue = thread_queue(thread);
  if (!queue) return;
  std::lock_guard<std::mutex> g(registry().lock);
  std::erase_if(queue->posted, [&](const MSG& m) { return m.hwnd == window; });
  std::erase_if(queue->timers, [&](const queue_timer& t) { return t.window == window; });
}

void retire_calling_thread_queue() {
  std::deque<std::shared_ptr<sent_message>> unanswered;
  {
    queue_registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.queues.find(GetCurrentThreadId());
    if (it == r.queues.end()) return;
    message_queue& queue = *it->second;
    queue.ended = true;
    queue.posted.clear();
    unanswered.swap(queue.sent);
    r.queues.erase(it);
  }
  for (const auto& message : unanswered) answer_sent_message(message, 0);
}

bool run_on_thread(DWORD thread, std::function<void()> task, DWORD machine_milliseconds) {
  if (thread == GetCurrentThreadId()) {
    task();
    return true;
  }
  const std::shared_ptr<message_queue> target = thread_queue(thread);
  if (!target) return false;
  struct finished_flag {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
  };
  auto flag = std::make_shared<finished_flag>();
  auto sent = make_sent_message(nullptr, 0, 0, 0, nullptr);
  sent->task = [flag, task = std::move(task)] {
    task();
    {
      std::lock_guard<std::mutex> g(flag->lock);
      flag->finished = true;
    }
    flag->changed.notify_all();
  };
  if (!queue_sent_message(*target, sent)) return false;
  // The limit is in machine time; the clock runs time_scale times faster than the host's.
  const double scale = std::max(1e-6, current_machine().profile().time_scale);
  const auto limit = std::chrono::duration<double, std::milli>(machine_milliseconds / scale);
  std::unique_lock<std::mutex> g(flag->lock);
  return flag->changed.wait_for(g, limit, [&] { return flag->finished; });
}

}  // namespace plx::platform::detail
