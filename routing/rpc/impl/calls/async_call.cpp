/*
 * Starts asynchronous RPC calls and turns the end of each into a task that yields a reply or a
 * status. A Start function wraps its client stub in a lambda, StartAsyncCall runs that inside a
 * guard, and a call that got going is handed to RegisterAsyncCompleteCall, whose wait on the event
 * leads to Complete. Copies of RpcAsyncStateWithEvent share one call_record, so the call state and
 * the event live until the last copy is gone.
 */
#include "routing/rpc/impl/calls/async_call.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/windows.h"
#include "tasks/processor/tasks/wait_task.h"

namespace plx::event_routing::rpc::impl {

// Durations count thousandths of a millisecond, so 1500 becomes 1500000; -1 is tested first
// because multiplying would turn it into -1000.
threading::duration TimeoutFromMilliseconds(std::int64_t milliseconds) noexcept {
  if (milliseconds == -1) return threading::infinite;
  return milliseconds * 1000;
}

RpcAsyncStateWithEvent::RpcAsyncStateWithEvent() : record_(std::make_shared<call_record>()) {
  // Manual reset: the event stays signalled after the task's wait has seen it, so Complete can
  // test it again.
  record_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!record_->event) throw exceptions::error(static_cast<int>(GetLastError()), "::CreateEvent failed.");
  const RPC_STATUS status = RpcAsyncInitializeHandle(&record_->state, sizeof(RPC_ASYNC_STATE));
  // On this throw the record's destructor still closes the event; `started` is false, so it leaves
  // the call state alone.
  if (status != RPC_S_OK) throw exceptions::error(static_cast<int>(status), "::RpcAsyncInitializeHandle failed.");
  record_->state.UserInfo = nullptr;
  record_->state.NotificationType = RpcNotificationTypeEvent;
  record_->state.u.hEvent = record_->event;
}

// Precondition: the call was started, since otherwise nothing would signal the event and the
// second wait would not end. After an abortive cancel the runtime still signals completion, and
// RpcAsyncCompleteCall has to come after that.
RPC_STATUS RpcAsyncStateWithEvent::Complete(DWORD& reply) const {
  if (WaitForSingleObject(record_->event, 0) != WAIT_OBJECT_0) {
    RpcAsyncCancelCall(&record_->state, TRUE);
    WaitForSingleObject(record_->event, INFINITE);
  }
  // Set before completing, so that ~call_record does not complete the same call twice.
  record_->completed = true;
  return RpcAsyncCompleteCall(&record_->state, &reply);
}

RpcAsyncStateWithEvent::call_record::~call_record() {
  if (started && !completed) {
    RpcAsyncCancelCall(&state, TRUE);
    DWORD reply = 0;
    RpcAsyncCompleteCall(&state, &reply);
  }
  if (event) CloseHandle(event);
}

tasklib::task<unsigned long> EndedTask(const std::string& name, std::function<unsigned long()> body) {
  auto created = tasklib::make_task(name, std::move(body));
  created->run(true);
  return tasklib::task<unsigned long>(created);
}

async_call_result StartAsyncCall(const std::string& name, const RpcAsyncStateWithEvent& state,
                                 const std::shared_ptr<tasklib::task_container_ifc>& container,
                                 const std::function<void(PRPC_ASYNC_STATE)>& start, threading::duration timeout) {
  const unsigned long code = platform::rpc_try_except([&] { start(state.state()); });
  if (code != 0) return {code, EndedTask(name, [code] { return code; })};
  // Marked before the wait is registered: if registration throws, the call is still cancelled and
  // completed when the last copy of the state goes.
  state.MarkStarted();
  return {0, RegisterAsyncCompleteCall(name, state, container, timeout)};
}

tasklib::task<unsigned long> RegisterAsyncCompleteCall(const std::string& name, const RpcAsyncStateWithEvent& state,
                                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                                       threading::duration timeout) {
  // This copy keeps the event handle open for as long as the completion lambda exists, even if the
  // caller drops its own state.
  auto held = std::make_shared<RpcAsyncStateWithEvent>(state);
  HANDLE event = held->event();
  return tasklib::wait_for_object(*container, name, event, held, timeout, [held](bool timed_out) -> unsigned long {
    DWORD reply = 0;
    const RPC_STATUS status = held->Complete(reply);
    // The reply is tested before `timed_out`: a call that finished just as its wait ran out still
    // gives its reply, not 1460.
    if (status == RPC_S_OK) return reply;
    return timed_out ? k_call_timed_out : static_cast<unsigned long>(status);
  });
}

async_call_result StartSendAdHocEvent(const std::string& name, const RpcAsyncStateWithEvent& state,
                                      const std::shared_ptr<tasklib::task_container_ifc>& container,
                                      handle_t binding, const wire::event_arguments& arguments,
                                      threading::duration timeout) {
  // Capturing by reference is enough here, because StartAsyncCall runs the lambda before it
  // returns.
  return StartAsyncCall(name, state, container,
                        [&](PRPC_ASYNC_STATE s) { wire::SendAdHocEvent(s, binding, arguments); }, timeout);
}

async_call_result StartCallSendEvent(const std::string& name, const RpcAsyncStateWithEvent& state,
                                     const std::shared_ptr<tasklib::task_container_ifc>& container,
                                     wire::SecureContextHandle context, const wire::event_arguments& arguments,
                                     threading::duration timeout) {
  return StartAsyncCall(name, state, container,
                        [&](PRPC_ASYNC_STATE s) { wire::CallSendEventV5(s, context, arguments); }, timeout);
}

async_call_result StartCallSendRequest(const std::string& name, const RpcAsyncStateWithEvent& state,
                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                       wire::SecureContextHandle context, const wire::request_arguments& arguments,
                                       threading::duration timeout) {
  return StartAsyncCall(name, state, container,
                        [&](PRPC_ASYNC_STATE s) { wire::CallSendRequestV5(s, context, arguments); }, timeout);
}

async_call_result StartCallSendDrifton(const std::string& name, const RpcAsyncStateWithEvent& state,
                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                       wire::SecureContextHandle context, const wire::drifton_arguments& arguments,
                                       threading::duration timeout) {
  return StartAsyncCall(name, state, container,
                        [&](PRPC_ASYNC_STATE s) { wire::CallSendDriftonV5(s, context, arguments); }, timeout);
}

}  // namespace plx::event_routing::rpc::impl
