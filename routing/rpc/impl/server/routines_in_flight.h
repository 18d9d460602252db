// The server routines in flight. Each routine runs inside a scope, taken before it reads the running flag; the
// module's close, once the running flag is cleared, waits until every routine in flight has returned, and
// meanwhile cancels, abortively, the calls they wait for (asynchronous calls: local RPC cancels no other), so
// that a peer that does not answer holds no close; a cancel that finds a routine between calls is kept for the
// rest of that routine, whose next call then is never sent. When the close returns nothing of the transport
// runs on the runtime's threads any more, and the process may end (its statics going) without a routine still
// at work.
//
// Threading: any thread. A close made on a routine's own thread waits for the others only.
#pragma once

#include <memory>

#include "routing/rpc/impl/calls/call_canceller.h"

namespace plx::event_routing::rpc::impl {

class RoutineScope {
 public:
  RoutineScope();
  ~RoutineScope();
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  void Leave();

  bool entered_ = false;  // false once the module was closed first: nothing for the close to wait for
};

// The canceller of the calls of the routine the calling thread runs (nested routines share it); null outside
// routines.
std::shared_ptr<CallCanceller> RoutineCanceller();

// After the running flag is cleared: returns once no routine is in flight (other than the caller's own).
void FinishRoutinesInFlight();

// Whether the calling thread runs a routine: an unregistration of the transport's interfaces there would wait
// for that very routine.
bool InRoutine();

}  // namespace plx::event_routing::rpc::impl
