// Out-of-context window event hooks: each event goes to the hooking thread's queue as a task among the
// messages sent to it, so that it runs where sent messages run and in the order the events were queued.
#include "platform/gui/accessibility/win_events.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/machine/time/time.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"

namespace {

using plx::platform::detail::message_queue;

struct event_hook {
  DWORD event_min = 0;
  DWORD event_max = 0;
  WINEVENTPROC procedure = nullptr;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  DWORD flags = 0;
  DWORD owner_thread = 0;
  ULONG_PTR id = 0;  // the handle: never reused, so that a stale handle names no later hook
  std::shared_ptr<message_queue> queue;
  std::atomic<bool> live{true};

  bool accepts(DWORD event, DWORD raising_thread) const {
    if (event < event_min || event > event_max) return false;
    if (process_id != 0 && process_id != GetCurrentProcessId()) return false;
    if (thread_id != 0 && thread_id != raising_thread) return false;
    if (flags & WINEVENT_SKIPOWNPROCESS) return false;  // every event of the machine is this process's own
    return !((flags & WINEVENT_SKIPOWNTHREAD) && raising_thread == owner_thread);
  }
};

struct hook_table {
  std::mutex lock;
  std::vector<std::shared_ptr<event_hook>> hooks;
  ULONG_PTR last_id = 0;
};

hook_table& table() {
  static auto* t = new hook_table;  // outlives threads that raise events during exit
  return *t;
}

HWINEVENTHOOK handle_of(const event_hook& hook) { return reinterpret_cast<HWINEVENTHOOK>(hook.id); }

}  // namespace

void WINAPI NotifyWinEvent(DWORD event, HWND window, LONG object_id, LONG child_id) {
  const DWORD raising_thread = GetCurrentThreadId();
  const DWORD time = GetTickCount();
  hook_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // Queued under the table's lock, so that every hook sees the events of all threads in one order. A hook
  // whose thread ended takes nothing more and goes.
  std::erase_if(t.hooks, [&](const std::shared_ptr<event_hook>& hook) {
    if (!hook->accepts(event, raising_thread)) return false;
    auto delivery = plx::platform::detail::make_sent_message(nullptr, 0, 0, 0, nullptr);
    delivery->task = [hook, event, window, object_id, child_id, raising_thread, time] {
      if (hook->live.load()) {
        hook->procedure(handle_of(*hook), event, window, object_id, child_id, raising_thread, time);
      }
    };
    return !plx::platform::detail::queue_sent_message(*hook->queue, delivery);
  });
}

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD event_min, DWORD event_max, HMODULE, WINEVENTPROC procedure,
                                     DWORD process_id, DWORD thread_id, DWORD flags) {
  if (flags & WINEVENT_INCONTEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!procedure || event_min > event_max) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<message_queue> queue = plx::platform::detail::calling_thread_queue();
  if (!queue) return nullptr;
  auto hook = std::make_shared<event_hook>();
  hook->event_min = event_min;
  hook->event_max = event_max;
  hook->procedure = procedure;
  hook->process_id = process_id;
  hook->thread_id = thread_id;
  hook->flags = flags;
  hook->owner_thread = GetCurrentThreadId();
  hook->queue = std::move(queue);
  hook_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  hook->id = ++t.last_id;
  t.hooks.push_back(hook);
  return handle_of(*hook);
}

BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK handle) {
  hook_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = std::find_if(t.hooks.begin(), t.hooks.end(),
                               [&](const auto& hook) { return handle && handle_of(*hook) == handle; });
  if (it == t.hooks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  (*it)->live.store(false);
  t.hooks.erase(it);
  return TRUE;
}
