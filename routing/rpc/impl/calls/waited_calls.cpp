#include "routing/rpc/impl/calls/waited_calls.h"

#include <memory>

#include "platform/base/errors.h"
#include "routing/rpc/impl/server/routines_in_flight.h"

namespace plx::event_routing::rpc::impl {

namespace {

// A started call that its caller waits for without notification, completed on every path (cancelled
// first unless done) so that the runtime keeps nothing of it.
class waited_call {
 public:
  waited_call() { RpcAsyncInitializeHandle(&state_, sizeof(state_)); }
  ~waited_call() {
    if (!started_ || completed_) return;
    DWORD reply = 0;
    Complete(false, reply);
  }
  waited_call(const waited_call&) = delete;
  waited_call& operator=(const waited_call&) = delete;

  PRPC_ASYNC_STATE state() { return &state_; }
  void MarkStarted() { started_ = true; }
  DWORD Wait(HANDLE stopping, DWORD milliseconds) {
    return platform::rpc::wait_for_reply(&state_, stopping, milliseconds);
  }
  RPC_STATUS Complete(bool done, DWORD& reply) {
    if (!done) RpcAsyncCancelCall(&state_, TRUE);
    completed_ = true;
    return RpcAsyncCompleteCall(&state_, &reply);
  }

 private:
  RPC_ASYNC_STATE state_{};
  bool started_ = false;
  bool completed_ = false;
};

// The cancellers of a call for the length of its wait: its routine's (when it runs in one) and the caller's.
class attached_cancellers {
 public:
  attached_cancellers(std::shared_ptr<CallCanceller> routine, CallCanceller* caller)
      : routine_(std::move(routine)), caller_(caller) {}
  ~attached_cancellers() { Detach(); }
  attached_cancellers(const attached_cancellers&) = delete;
  attached_cancellers& operator=(const attached_cancellers&) = delete;

  bool Cancelled() const { return (routine_ && routine_->Cancelled()) || (caller_ && caller_->Cancelled()); }
  void Attach(PRPC_ASYNC_STATE state) {
    for (CallCanceller* c : {routine_.get(), caller_}) {
      if (c) c->Attach(state);
    }
  }
  void Detach() {
    for (CallCanceller* c : {routine_.get(), caller_}) {
      if (c) c->Detach();
    }
  }

 private:
  std::shared_ptr<CallCanceller> routine_;
  CallCanceller* caller_;
};

}  // namespace

waited_end WaitForCall(const std::function<void(PRPC_ASYNC_STATE)>& start, threading::duration timeout,
                       HANDLE stopping, CallCanceller* caller) {
  attached_cancellers cancellers(RoutineCanceller(), caller);
  waited_end end;
  if (cancellers.Cancelled()) return end;
  waited_call state;
  end.raised = platform::rpc_try_except([&] { start(state.state()); });
  if (end.raised != 0) return end;
  state.MarkStarted();
  end.started = true;
  cancellers.Attach(state.state());
  end.waited = state.Wait(stopping, threading::timeout_to_milliseconds(timeout));
  cancellers.Detach();  // before the completion frees what a cancel would touch
  end.status = state.Complete(end.waited == WAIT_OBJECT_0, end.reply);
  return end;
}

}  // namespace plx::event_routing::rpc::impl
