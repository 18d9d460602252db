// The cancellable waits of the current task. Code never receives its cancellation as an argument: these
// functions ask the calling thread's stack of running units of work (this_task_cancellation.h) and leave
// with `canceled_exception` when any of them is cancelled, also when the cancellation comes from another
// thread while they wait. On a thread that runs no unit of work of the library they are plain waits.
//
// The cookie of a callback registration must be released on the thread that made it, while the same stack
// is in place (for the duration of a task body or of one blocking call).
//
// Thread safety: every function works for the calling thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "framework/registrations/keep_registered.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/threading/durations.h"

namespace plx::tasklib {

namespace this_task {

// True when the current task (or a unit enclosing it) is cancelled.
bool is_cancelled();
// Throws canceled_exception when is_cancelled().
void throw_if_cancelled();

// Interruptible sleep; canceled_exception when the current task is or becomes cancelled.
void sleep_for(threading::duration timeout);

// Adds `action` as a callback to every unit of work on the calling thread's stack at this moment. Not called
// for a cancellation that already happened; callers check the flag themselves after registering.
std::shared_ptr<keep_registered> register_cancellation_callback_without_cancelation_check(std::function<void()> action);

// Waits for any of `handles` (at most 63): the index of the signalled one (abandoned mutexes count as their
// index, as WAIT_ABANDONED_0 + index), WAIT_TIMEOUT, or WAIT_FAILED with the last error;
// canceled_exception when the current task is or becomes cancelled.
DWORD wait_for_objects(const HANDLE* handles, DWORD count, threading::duration timeout);
inline DWORD wait_for_object(HANDLE handle, threading::duration timeout) { return wait_for_objects(&handle, 1, timeout); }

// Waits on `condition` until `predicate` holds or the timeout passes (the predicate's last answer);
// canceled_exception when the current task is or becomes cancelled. The cancellation wakes the waiter by
// taking the condition's mutex, so a thread that holds that mutex must not cancel the waiting task.
bool wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, threading::duration timeout,
          const std::function<bool()>& predicate);

}  // namespace this_task

// The same registration for one given cancellation object instead of the calling thread's stack.
std::shared_ptr<keep_registered> register_cancellation_callback(cancellation_ifc& cancellation,
                                                                std::function<void()> action);

}  // namespace plx::tasklib
