// One asynchronous call that its caller starts and waits for on its own thread: bounded by a time-out, ended
// by a stop event, and cancelled abortively by the calling routine's canceller (the module's close) or the
// caller's own. Local RPC bounds and cancels a call only in this form, so every call that must be bounded or
// must end at a close goes through here.
//
// Threading: the calling thread starts, waits for and completes the call; the cancellers may fire from any
// thread meanwhile.
#pragma once

#include <functional>

#include "platform/objects/objects.h"
#include "platform/rpc/rpc.h"
#include "routing/rpc/impl/calls/call_canceller.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc::impl {

// How a waited call ended: not started (`raised` holds the code its start raised, or 0 when a canceller came
// first), or the wait's end (WAIT_OBJECT_0 done, WAIT_OBJECT_0 + 1 stopped, WAIT_TIMEOUT) and the completion.
struct waited_end {
  unsigned long raised = 0;
  bool started = false;
  DWORD waited = WAIT_FAILED;
  RPC_STATUS status = RPC_S_CALL_CANCELLED;
  DWORD reply = 0;

  bool succeeded() const { return started && status == RPC_S_OK; }
  // The failure as the synchronous form would have raised it: the start's code, else the completion's.
  unsigned long failure() const { return raised != 0 ? raised : static_cast<unsigned long>(status); }
};

// Starts the call (`start` runs a client stub in its asynchronous form, with no notification) unless a
// canceller came first, waits for it at most `timeout` or until `stopping` (may be null) is signalled,
// cancels it abortively unless it is done, and completes it. The cancellers are the routine's that the
// calling thread runs (when it runs one) and `caller` (may be null).
waited_end WaitForCall(const std::function<void(PRPC_ASYNC_STATE)>& start, threading::duration timeout,
                       HANDLE stopping, CallCanceller* caller);

}  // namespace plx::event_routing::rpc::impl
