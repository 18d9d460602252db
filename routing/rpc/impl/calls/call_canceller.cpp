#include "routing/rpc/impl/calls/call_canceller.h"

namespace plx::event_routing::rpc::impl {

void CallCanceller::Cancel() {
  const std::lock_guard<std::mutex> guard(lock_);
  cancelled_ = true;
  // Under the lock: the waiting thread cannot complete the call (and free its record) meanwhile.
  if (state_) RpcAsyncCancelCall(state_, TRUE);
}

bool CallCanceller::Cancelled() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return cancelled_;
}

void CallCanceller::Attach(PRPC_ASYNC_STATE state) {
  const std::lock_guard<std::mutex> guard(lock_);
  state_ = state;
  if (cancelled_) RpcAsyncCancelCall(state_, TRUE);
}

void CallCanceller::Detach() {
  const std::lock_guard<std::mutex> guard(lock_);
  state_ = nullptr;
}

}  // namespace plx::event_routing::rpc::impl
