// The threads' message queues: the registry by thread id, the posted and sent lists, the wake event and the
// end of a queue.
#include "platform/gui/detail/message_queues.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_owner.h"
#include "platform/processes/detail/thread_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_message_posts.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time.h"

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
  message->done.store(true, std::memory_order_release);
  if (message->sender) wake_queue(*message->sender);
}

bool run_sent_messages(message_queue& queue) {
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
  return ran;
}

DWORD wait_for_queue(const message_queue& queue, DWORD count, const HANDLE* handles, DWORD milliseconds) {
  // The event gets a handle for the length of one wait only.
  const HANDLE wake = insert_handle(queue.wake);
  if (!wake) return WAIT_FAILED;
  std::vector<HANDLE> list(handles, handles + count);
  list.push_back(wake);
  const DWORD result = WaitForMultipleObjects(count + 1, list.data(), FALSE, milliseconds);
  const DWORD error = GetLastError();
  remove_handle(wake);
  SetLastError(error);
  return result;
}

void drop_posted_messages(DWORD thread, HWND window) {
  const std::shared_ptr<message_queue> queue = thread_queue(thread);
  if (!queue) return;
  std::lock_guard<std::mutex> g(registry().lock);
  std::erase_if(queue->posted, [&](const MSG& m) { return m.hwnd == window; });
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

}  // namespace plx::platform::detail
