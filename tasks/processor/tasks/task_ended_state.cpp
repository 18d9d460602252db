#include "tasks/processor/tasks/task_ended_state.h"

#include <algorithm>

#include "base/diagnostics/reports.h"
#include "base/lifetime/exit_actions.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace plx::tasklib::detail {

namespace {

std::atomic<bool> inconsistency_reported{false};

shared_handle new_event(BOOL initial) {
  HANDLE event = CreateEventW(nullptr, TRUE, initial, nullptr);
  if (!event) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
  return make_shared_handle(event);
}

}  // namespace

task_ended_state::task_ended_state() = default;

HANDLE task_ended_state::ended_event() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!ended_event_) ended_event_ = new_event(ended_.load() ? TRUE : FALSE);
  return ended_event_.get();
}

task_ended_state::~task_ended_state() = default;

void task_ended_state::signal() {
  ended_.exchange(1);
  shared_handle released;
  const std::lock_guard<std::mutex> guard(lock_);
  if (ended_event_) SetEvent(ended_event_.get());
  runner_id_ = 0;
  released.swap(runner_);
}

void task_ended_state::set_thread_handle(DWORD thread_id, shared_handle thread) {
  const std::lock_guard<std::mutex> guard(lock_);
  runner_id_ = thread_id;
  runner_ = std::move(thread);
  for (const shared_handle& event : change_events_) SetEvent(event.get());
}

shared_handle task_ended_state::get_thread_handle() {
  const std::lock_guard<std::mutex> guard(lock_);
  return runner_;
}

bool task_ended_state::is_ended() {
  if (ended_.load()) return true;
  DWORD result = WAIT_TIMEOUT;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // The runner died without ending the task: it counts as ended.
    if (runner_) result = WaitForSingleObject(runner_.get(), 0);
  }
  if (result == WAIT_FAILED) {
    if (!inconsistency_reported.exchange(true)) {
      exceptions::dump::raise_report_with_code("Task ended state WaitForSingleObject failed",
                                               exceptions::dump::kind::standard, GetLastError());
    }
    return true;
  }
  return result == WAIT_OBJECT_0;
}

bool task_ended_state::has_thread_exited() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!runner_) return false;
  if (ended_.load()) return false;
  if (!ended_event_) return WaitForSingleObject(runner_.get(), 0) == WAIT_OBJECT_0;
  const HANDLE handles[] = {ended_event_.get(), runner_.get()};
  return WaitForMultipleObjects(2, handles, FALSE, 0) == WAIT_OBJECT_0 + 1;
}

bool task_ended_state::wait(threading::duration timeout) {
  if (lifetime::impl::is_dll_shutdown_in_progress()) return true;
  bool runner_is_caller = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    runner_is_caller = runner_ && runner_id_ == GetCurrentThreadId();
  }
  // The runner never blocks on itself.
  if (timeout == 0 || runner_is_caller) return is_ended();

  const shared_handle change = new_event(TRUE);
  {
    const std::lock_guard<std::mutex> guard(lock_);
    change_events_.push_back(change);
  }
  struct unregister {
    task_ended_state& state;
    const shared_handle& change;
    ~unregister() {
      const std::lock_guard<std::mutex> guard(state.lock_);
      auto& events = state.change_events_;
      events.erase(std::find(events.begin(), events.end(), change));
    }
  } registration{*this, change};

  const std::int64_t start = threading::unbiased_now();
  for (;;) {
    const threading::duration left = threading::remaining(timeout, start);
    if (left == 0) return is_ended();
    HANDLE handles[3] = {ended_event(), change.get(), nullptr};
    DWORD count = 2;
    shared_handle runner;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      ResetEvent(change.get());
      runner = runner_;
    }
    if (runner) handles[count++] = runner.get();
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, threading::timeout_to_milliseconds(left));
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_TIMEOUT) continue;
    if (result == WAIT_FAILED) return is_ended();
    if (is_ended()) return true;
  }
}

}  // namespace plx::tasklib::detail
