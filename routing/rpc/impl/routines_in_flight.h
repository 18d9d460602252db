// The server routines in flight. Each routine runs inside a scope, taken before it reads the running flag; the
// module's close, once the running flag is cleared, waits until every routine in flight has returned, and
// meanwhile cancels the synchronous calls they make, so that a peer that does not answer holds no close. When
// the close returns nothing of the transport runs on the runtime's threads any more, and the process may end
// (its statics going) without a routine still at work.
//
// Threading: any thread. A close made on a routine's own thread waits for the others only.
#pragma once

namespace plx::event_routing::rpc::impl {

class RoutineScope {
 public:
  RoutineScope();
  ~RoutineScope();
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  void Leave();

  void* thread_ = nullptr;
  bool entered_ = false;  // false once the module was closed first: nothing for the close to wait for
};

// After the running flag is cleared: returns once no routine is in flight (other than the caller's own).
void FinishRoutinesInFlight();

}  // namespace plx::event_routing::rpc::impl
