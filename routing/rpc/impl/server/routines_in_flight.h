// The server routines in flight. Each routine runs inside a scope, taken before it reads the running flag; the
// module's close, once the running flag is cleared, waits until every routine in flight has returned, and
// meanwhile cancels the synchronous calls they make, so that a peer that does not answer holds no close; a
// cancel that finds a routine between calls is kept for its next synchronous call, which then ends at once. When
// the close returns nothing of the transport runs on the runtime's threads any more, and the process may end
// (its statics going) without a routine still at work.
//
// Threading: any thread. A close made on a routine's own thread waits for the others only.
#pragma once

#include "platform/rpc/rpc.h"

namespace plx::event_routing::rpc::impl {

class RoutineScope {
 public:
  RoutineScope();
  ~RoutineScope();
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  void Leave();

  // Made before the routine is counted: a close's cancel that comes before the routine's synchronous call has
  // started is kept for that call.
  const platform::rpc::kept_cancel_scope keep_cancels_;
  void* thread_ = nullptr;
  bool entered_ = false;  // false once the module was closed first: nothing for the close to wait for
};

// After the running flag is cleared: returns once no routine is in flight (other than the caller's own).
void FinishRoutinesInFlight();

}  // namespace plx::event_routing::rpc::impl
