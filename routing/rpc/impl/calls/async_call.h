// Asynchronous calls of the transport: the call state with its completion event, the start of a call that
// returns at once with a status and a task of the task library, and the completion task that a thread-pool
// wait on the event runs when the call completes or its time-out passes. A time-out cancels the call
// abortively and the task yields 1460 (ERROR_TIMEOUT).
//
// Threading: a call starts on the caller's thread; the wait's callback and the completion run on pool and
// task-processor threads; they meet only through the event and the task. One state serves one call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/rpc/rpc.h"
#include "routing/rpc/wire/interfaces.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc::impl {

inline constexpr unsigned long k_call_timed_out = 1460;

// -1 infinite, 0 none, otherwise the milliseconds.
threading::duration TimeoutFromMilliseconds(std::int64_t milliseconds) noexcept;

class RpcAsyncStateWithEvent {
 public:
  // Throws exceptions::error ("::CreateEvent failed.", "::RpcAsyncInitializeHandle failed.").
  RpcAsyncStateWithEvent();

  PRPC_ASYNC_STATE state() const noexcept { return &record_->state; }
  HANDLE event() const noexcept { return record_->event; }
  void MarkStarted() const noexcept { record_->started = true; }
  // Completes the call (cancelling it first when it has not completed); once only.
  RPC_STATUS Complete(DWORD& reply) const;

 private:
  // A call started and never completed (its task cancelled, say) is cancelled and completed when the last
  // copy goes, so the runtime keeps nothing of it.
  struct call_record {
    RPC_ASYNC_STATE state{};
    HANDLE event = nullptr;
    bool started = false;
    bool completed = false;
    ~call_record();
  };
  std::shared_ptr<call_record> record_;
};

using async_call_result = std::pair<unsigned long, tasklib::task<unsigned long>>;

// A task that has already run `body` (its value, or its exception), for a call that never started.
tasklib::task<unsigned long> EndedTask(const std::string& name, std::function<unsigned long()> body);

// Runs `start` (a client stub) inside a guard: a raised code is the status and the value of an already
// ended task, with no wait registered; a started call gets its completion task.
async_call_result StartAsyncCall(const std::string& name, const RpcAsyncStateWithEvent& state,
                                 const std::shared_ptr<tasklib::task_container_ifc>& container,
                                 const std::function<void(PRPC_ASYNC_STATE)>& start, threading::duration timeout);

// The call's final status: the reply once completed, 1460 after a time-out, else the runtime's status.
// Throws exceptions::error when the wait cannot be registered.
tasklib::task<unsigned long> RegisterAsyncCompleteCall(const std::string& name, const RpcAsyncStateWithEvent& state,
                                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                                       threading::duration timeout);

// The asynchronous procedures.
async_call_result StartSendAdHocEvent(const std::string& name, const RpcAsyncStateWithEvent& state,
                                      const std::shared_ptr<tasklib::task_container_ifc>& container,
                                      handle_t binding, const wire::event_arguments& arguments,
                                      threading::duration timeout);
async_call_result StartCallSendEvent(const std::string& name, const RpcAsyncStateWithEvent& state,
                                     const std::shared_ptr<tasklib::task_container_ifc>& container,
                                     wire::SecureContextHandle context, const wire::event_arguments& arguments,
                                     threading::duration timeout);
// The outputs stay the caller's and must live until the task has ended.
async_call_result StartCallSendRequest(const std::string& name, const RpcAsyncStateWithEvent& state,
                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                       wire::SecureContextHandle context, const wire::request_arguments& arguments,
                                       threading::duration timeout);
async_call_result StartCallSendDrifton(const std::string& name, const RpcAsyncStateWithEvent& state,
                                       const std::shared_ptr<tasklib::task_container_ifc>& container,
                                       wire::SecureContextHandle context, const wire::drifton_arguments& arguments,
                                       threading::duration timeout);

}  // namespace plx::event_routing::rpc::impl
