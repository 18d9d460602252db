#include "routing/rpc/impl/server/routines_in_flight.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/objects/handles.h"
#include "platform/rpc/rpc.h"
#include "platform/processes/threads/threads.h"
#include "routing/rpc/impl/module.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Never destroyed: the runtime's threads may still leave a scope while the statics go.
struct in_flight {
  std::mutex lock;
  std::condition_variable returned;
  std::map<HANDLE, int> threads;  // a real handle of each thread with routines in flight -> their number
};

in_flight& routines() {
  static auto* state = new in_flight;
  return *state;
}

// The calling thread's own handle, duplicated once: the runtime's threads serve call after call.
HANDLE this_thread() {
  struct owned {
    HANDLE handle = nullptr;
    ~owned() {
      if (handle) CloseHandle(handle);
    }
  };
  thread_local owned thread;
  if (!thread.handle) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread.handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  return thread.handle;
}

thread_local int t_depth = 0;

}  // namespace

RoutineScope::RoutineScope() : thread_(this_thread()) {
  in_flight& r = routines();
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    ++r.threads[thread_];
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
    const auto found = r.threads.find(thread_);
    if (found != r.threads.end() && --found->second == 0) r.threads.erase(found);
  }
  r.returned.notify_all();
}

void FinishRoutinesInFlight() {
  in_flight& r = routines();
  const HANDLE own = t_depth > 0 ? this_thread() : nullptr;
  std::unique_lock<std::mutex> guard(r.lock);
  for (;;) {
    bool others = false;
    for (const auto& [thread, count] : r.threads) {
      if (thread == own) continue;
      others = true;
      // A routine waiting for a peer's answer stops waiting; the late answer is dropped.
      RpcCancelThreadEx(thread, 0);
    }
    if (!others) return;
    r.returned.wait(guard);
  }
}

}  // namespace plx::event_routing::rpc::impl
