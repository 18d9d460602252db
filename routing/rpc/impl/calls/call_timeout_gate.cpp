/*
 * Lets calls with equal time-outs share a context handle and makes a call with another time-out
 * wait until the handle is idle. Enter sets the binding's time-out under the lock and counts the
 * call in; a true from Enter needs one Leave, and the Leave that brings the count to 0 signals the
 * event.
 */
#include "routing/rpc/impl/calls/call_timeout_gate.h"

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/machine/time.h"
#include "routing/rpc/impl/calls/context_calls.h"

namespace plx::event_routing::rpc::impl {

CallTimeoutGate::CallTimeoutGate() : released_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CallTimeoutGate::~CallTimeoutGate() {
  if (released_) CloseHandle(released_);
}

bool CallTimeoutGate::Enter(wire::SecureContextHandle context, threading::duration timeout) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (in_flight_ == 0 || current_ == timeout) {
        if (current_ != timeout) BoundSynchronousCalls(context, timeout);
        current_ = timeout;
        ++in_flight_;
        return true;
      }
    }
    DWORD wait = INFINITE;
    if (timeout != threading::infinite) {
      const ULONGLONG spent_ms = GetTickCount64() - start;
      const DWORD limit = threading::timeout_to_milliseconds(timeout);
      if (spent_ms >= limit) return false;
      // With a limit of 5000 ms and 1200 ms spent, 3800 ms remain; a wake-up does not restart the
      // limit.
      wait = static_cast<DWORD>(limit - spent_ms);
    }
    // A signal is only a hint: another call may have entered first, so the loop tests again under
    // the lock.
    if (WaitForSingleObject(released_, wait) == WAIT_TIMEOUT) return false;
  }
}

void CallTimeoutGate::Leave() {
  bool last = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    last = --in_flight_ == 0;
  }
  if (last) SetEvent(released_);
}

}  // namespace plx::event_routing::rpc::impl
