// The completion state of a unit of work: signalled once when it has ended; any number of threads may ask
// whether it has ended or wait for it. It also knows the thread that runs the unit, so that waiters wake when
// that thread dies. Threads (thread_ended_state.h) and tasks have an implementation each.
//
// Thread safety: every operation from any thread.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "tasks/threading/durations.h"

namespace plx::tasklib {

// A thread or event handle shared by its holders and closed when the last one goes.
using shared_handle = std::shared_ptr<void>;
// Takes ownership of `handle` (null gives an empty holder).
shared_handle make_shared_handle(HANDLE handle);

class ended_state_ifc {
 public:
  virtual ~ended_state_ifc() = default;
  virtual void signal() = 0;
  // True when ended (or treated as ended, see the implementations).
  virtual bool wait(threading::duration timeout) = 0;
  virtual bool is_ended() = 0;
  // The running thread ended while the unit did not.
  virtual bool has_thread_exited() = 0;
  virtual void set_thread_handle(DWORD thread_id, shared_handle thread) = 0;
  virtual shared_handle get_thread_handle() = 0;
};

}  // namespace plx::tasklib
