// The call time-out of one synchronous context handle. The runtime keeps one time-out per binding, read when
// a call starts, so calls through one handle with different time-outs must not overlap: a call enters with
// its time-out while no call is in flight or the calls in flight have that same one, and waits for the gate
// no longer than its own time-out (a call that never got to start has timed out).
//
// Threading: any number of threads enter and leave at once.
#pragma once

#include <mutex>

#include "routing/rpc/wire/interfaces.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc::impl {

class CallTimeoutGate {
 public:
  CallTimeoutGate();
  ~CallTimeoutGate();
  CallTimeoutGate(const CallTimeoutGate&) = delete;
  CallTimeoutGate& operator=(const CallTimeoutGate&) = delete;

  // True once the handle's binding has `timeout` and the call may start; false when `timeout` passed first.
  bool Enter(wire::SecureContextHandle context, threading::duration timeout);
  void Leave();

 private:
  std::mutex lock_;
  void* released_;  // auto-reset: set when the last call in flight leaves
  threading::duration current_ = -1;  // none set yet
  int in_flight_ = 0;
};

}  // namespace plx::event_routing::rpc::impl
