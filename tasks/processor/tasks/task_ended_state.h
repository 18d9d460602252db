// The completion state of one task: signalled once when the task has ended. It also knows the worker that
// currently runs the task, so that a waiter wakes when that thread dies without ending the task (the task
// then counts as ended). When the runner changes (scheduler thread to worker), current waiters rebuild their
// wait with the new runner.
//
// The ended event is made by the first waiter that needs it: the many tasks nobody waits for in the kernel
// then skip making and closing an event and its handle.
//
// Thread safety: every operation from any thread; the lock only guards the event, the runner and the
// waiters' events.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "tasks/runnable/ended_state.h"

namespace plx::tasklib::detail {

class task_ended_state final : public ended_state_ifc {
 public:
  task_ended_state();
  ~task_ended_state() override;

  void signal() override;
  bool wait(threading::duration timeout) override;
  bool is_ended() override;
  bool has_thread_exited() override;
  void set_thread_handle(DWORD thread_id, shared_handle thread) override;
  shared_handle get_thread_handle() override;

 private:
  // The ended event, made on first need (signalled when the state has ended already).
  HANDLE ended_event();

  shared_handle ended_event_;
  std::atomic<unsigned char> ended_{0};
  std::mutex lock_;
  DWORD runner_id_ = 0;
  shared_handle runner_;
  std::vector<shared_handle> change_events_;
};

}  // namespace plx::tasklib::detail
