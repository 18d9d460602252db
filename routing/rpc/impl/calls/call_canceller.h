// The cancel of one waited asynchronous call by another thread: a task's cancel, the module's close. Local
// calls are cancelled only as asynchronous calls, abortively: the call attached when the cancel comes
// completes at once with RPC_S_CALL_CANCELLED (its late reply dropped); a cancel that comes before a call is
// attached is kept, so that the caller does not start its call, or the call it attaches next ends at once.
//
// Threading: Cancel from any thread; Attach and Detach by the thread that waits for the call, in pairs.
#pragma once

#include <mutex>

#include "platform/rpc/rpc.h"

namespace plx::event_routing::rpc::impl {

class CallCanceller {
 public:
  void Cancel();
  bool Cancelled() const;
  // The started call `state` is the one a cancel ends (at once, should the cancel have come first).
  void Attach(PRPC_ASYNC_STATE state);
  // Before the call is completed: a cancel no longer touches it.
  void Detach();

 private:
  mutable std::mutex lock_;
  PRPC_ASYNC_STATE state_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace plx::event_routing::rpc::impl
