#include "tasks/runnable/thread_ended_state.h"

#include <atomic>

#include "base/diagnostics/reports.h"
#include "base/lifetime/exit_actions.h"
#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "tasks/runnable/thread.h"

namespace plx::tasklib::impl {

namespace {

std::atomic<bool> killed_reported{false};

}  // namespace

thread_ended_state::thread_ended_state() : ended_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!ended_event_) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
}

thread_ended_state::~thread_ended_state() { CloseHandle(ended_event_); }

bool thread_ended_state::set_flag(std::uint32_t flag) noexcept {
  std::uint32_t old = flags_.load();
  while (!(old & flag)) {
    if (flags_.compare_exchange_weak(old, old | flag)) return true;
  }
  return false;
}

bool thread_ended_state::mark_cancelled_before_start() noexcept {
  std::uint32_t old = flags_.load();
  while (!(old & (flag_started | flag_cancelled_before_start))) {
    if (flags_.compare_exchange_weak(old, old | flag_cancelled_before_start)) return true;
  }
  return false;
}

void thread_ended_state::signal() {
  set_flag(flag_ended);
  SetEvent(ended_event_);
}

void thread_ended_state::set_thread_handle(DWORD, shared_handle thread) {
  const std::lock_guard<std::mutex> guard(lock_);
  thread_ = std::move(thread);
}

shared_handle thread_ended_state::get_thread_handle() {
  const std::lock_guard<std::mutex> guard(lock_);
  return thread_;
}

bool thread_ended_state::has_thread_exited() {
  const shared_handle thread = get_thread_handle();
  if (!thread) return false;
  const HANDLE handles[] = {ended_event_, thread.get()};
  return WaitForMultipleObjects(2, handles, FALSE, 0) == WAIT_OBJECT_0 + 1;
}

bool thread_ended_state::wait(threading::duration timeout) {
  if (lifetime::impl::is_dll_shutdown_in_progress()) return true;
  const shared_handle thread = get_thread_handle();
  if (!thread) throw thread_not_started();
  const HANDLE handles[] = {ended_event_, thread.get()};
  const std::int64_t start = threading::unbiased_now();

  const threading::duration first = threading::duration_less(timeout, report_after) ? timeout : report_after;
  DWORD result = WaitForMultipleObjects(2, handles, FALSE, threading::timeout_to_milliseconds(first));
  if (result == WAIT_TIMEOUT) {
    if (threading::duration_less(timeout, report_after)) return false;
    // Killing a thread in the middle of its work could leave locks held and data half written: the thread
    // is reported and left to finish, and this wait goes on to the caller's limit.
    const std::uint32_t flags = flags_.load();
    if (flags & flag_cancelled_before_start) {
      log::Error(log::LogSite("tasks", "E03C003F", 97),
                 "Thread was cancelled before start and was not ended even after {}s.",
                 threading::duration_to_seconds(report_after));
    } else if (!(flags & flag_started)) {
      log::Error(log::LogSite("tasks", "E03C003F", 105), "Thread unable to start within {}s; it is not terminated.",
                 threading::duration_to_seconds(report_after));
    } else {
      log::Error(log::LogSite("tasks", "E03C003F", 101), "Thread was not ended even after {}s; waiting on.",
                 threading::duration_to_seconds(report_after));
    }
    const threading::duration left = threading::remaining(timeout, start);
    if (left == 0) return false;
    result = WaitForMultipleObjects(2, handles, FALSE, threading::timeout_to_milliseconds(left));
    if (result == WAIT_TIMEOUT) return false;
  }
  if (result == WAIT_FAILED) return false;
  if (!(flags_.load() & flag_ended)) {
    const bool handle_signalled = WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
    if (!killed_reported.exchange(true)) {
      exceptions::dump::raise_report(handle_signalled ? "Thread was killed" : "Thread ended state mismatch",
                                     exceptions::dump::kind::standard);
    }
    WaitForSingleObject(thread.get(), 10);
  }
  return true;
}

}  // namespace plx::tasklib::impl
