#include "routing/rpc/impl/server/routines_in_flight.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/processes/threads/threads.h"
#include "routing/rpc/impl/module.h"

namespace plx::event_routing::rpc::impl {

namespace {

struct routine_thread {
  int depth = 0;
  std::shared_ptr<CallCanceller> canceller;
};

// Never destroyed: the runtime's threads may still leave a scope while the statics go.
struct in_flight {
  std::mutex lock;
  std::condition_variable returned;
  std::map<DWORD, routine_thread> threads;  // the threads with routines in flight
};

in_flight& routines() {
  static auto* state = new in_flight;
  return *state;
}

thread_local int t_depth = 0;

}  // namespace

RoutineScope::RoutineScope() {
  in_flight& r = routines();
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    routine_thread& thread = r.threads[GetCurrentThreadId()];
    // A routine's own canceller: a cancel kept for an earlier routine of the thread ended with it.
    if (thread.depth++ == 0) thread.canceller = std::make_shared<CallCanceller>();
  }
  ++t_depth;
  // Counted before the flag is read: a close that cleared the flag first is seen here, or it sees this routine.
  entered_ = ModuleRunning();
  if (!entered_) Leave();
}

RoutineScope::~RoutineScope() {
  if (entered_) Leave();
}

void RoutineScope::Leave() {
  --t_depth;
  in_flight& r = routines();
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    const auto found = r.threads.find(GetCurrentThreadId());
    if (found != r.threads.end() && --found->second.depth == 0) r.threads.erase(found);
  }
  r.returned.notify_all();
}

std::shared_ptr<CallCanceller> RoutineCanceller() {
  if (t_depth == 0) return nullptr;
  in_flight& r = routines();
  const std::lock_guard<std::mutex> guard(r.lock);
  const auto found = r.threads.find(GetCurrentThreadId());
  return found == r.threads.end() ? nullptr : found->second.canceller;
}

bool InRoutine() { return t_depth > 0; }

void FinishRoutinesInFlight() {
  in_flight& r = routines();
  const DWORD own = t_depth > 0 ? GetCurrentThreadId() : 0;
  std::unique_lock<std::mutex> guard(r.lock);
  for (;;) {
    bool others = false;
    for (const auto& [thread, routine] : r.threads) {
      if (thread == own) continue;
      others = true;
      // A routine waiting for a peer's answer stops waiting; the late answer is dropped.
      routine.canceller->Cancel();
    }
    if (!others) return;
    r.returned.wait(guard);
  }
}

}  // namespace plx::event_routing::rpc::impl
