// One request or drifton call over a secure context to one remote endpoint, and the guarded call of one
// remote procedure: the data goes out as triples, the status comes back decoded (handled, not handled, the
// remote handler's error data, a time-out, a refusal) and the returned data is rebuilt into holders. Every
// call is an asynchronous call (the V1 and V3 procedures in their asynchronous client form: local RPC knows no
// call time-out and cancels no synchronous call) that its caller waits for with its time-out and cancels
// abortively when the time-out passes, the sending endpoint stops, the calling task is cancelled or the
// module's close ends the routine that makes it.
//
// Threading: the calls run on the caller's thread and block until the peer answers or the time-out passes;
// several threads may call through one context at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/rpc/rpc.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/rpc_module.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc {

// The byte pointer handed to the runtime: a null pointer with count 0 becomes one static empty buffer; a null
// pointer with a count throws exceptions::error "plx::event_routing::rpc::ToBytePtr: Invalid serialized data".
const unsigned char* ToBytePtr(const unsigned char* bytes, std::size_t count);

namespace impl {

inline constexpr std::int32_t k_status_timed_out = 1460;

// The peer refused or failed the message: "Sending of <path> request by RPC failed." with the negative status.
class send_refused : public exceptions::error {
 public:
  send_refused(std::int32_t status, const std::string& text) : exceptions::error(status, text.c_str()) {}
};

// What a call needs besides its data: the context, the container of an asynchronous completion, the
// time-out, and the event that the sending endpoint's Stop sets (an asynchronous call still waiting then
// ends with 1223; null: none).
struct call_bundle {
  std::shared_ptr<SecureContextWrapper> context;
  std::shared_ptr<tasklib::task_container> tasks;
  threading::duration timeout = threading::infinite;
  void* stopping = nullptr;
};

// The call time-out of a routing parameter: its low 32 bits are milliseconds, 0xFFFFFFFF infinite; `fallback`
// when the parameter is absent.
threading::duration CallTimeoutOf(const routing_parameters& parameters, const char* name,
                                  threading::duration fallback);

// Runs a procedure of a synchronous context (V1 or V3; `start` begins it in its asynchronous client form)
// under the guard `name` and waits for it at most `timeout`: the call still unanswered then is cancelled
// abortively and gives 1460, as does a bounded call that the module's close cancelled in its routine (an
// unbounded one: rpc_call_failed with RPC_S_CALL_CANCELLED); any other failure is logged and thrown as
// rpc_call_failed.
std::int32_t CallSynchronousSafe(const char* name, threading::duration timeout,
                                 const std::function<void(PRPC_ASYNC_STATE)>& start);

// CallSynchronousSafe for a call of a task: cancelling the task cancels the call abortively, also when the
// cancel comes before the call has started (it is then never sent). The task's cancel gives 1460 for a
// bounded call, rpc_call_failed with RPC_S_CALL_CANCELLED for an unbounded one.
std::int32_t CallSynchronousCancellable(const char* name, threading::duration timeout,
                                        const std::function<void(PRPC_ASYNC_STATE)>& start);

// The request procedure of the context (V5 when it has one, else V1) under "CallRequestRoutingSafe". The
// asynchronous call is waited for on the calling thread, which blocks in any case.
std::int32_t CallRequestRoutingSafe(const wire::request_arguments& arguments, const call_bundle& call);
// The drifton procedure (V5, else V3) under "CallDriftonRoutingSafe".
std::int32_t CallDriftonRoutingSafe(const wire::drifton_arguments& arguments, const call_bundle& call);

// One request: true when the peer handled it (outputs replaced by what came back), false when not (outputs
// as passed) or when the input is not serialisable (nothing sent). Throws remote_exception_data_exception
// (status 0x80004005), send_timed_out "Request" naming `target_name` (1460), send_refused "Sending of
// <path> request by RPC failed." (other negative statuses; 0x80004002 when an output cannot be rebuilt) and
// rpc_call_failed.
bool SendRequestThroughContext(const std::string& path, const std::wstring& target_name, const const_data& input,
                               mutable_data& output, mutable_data& error, const std::vector<std::uint8_t>& parameters,
                               const call_bundle& call);
// One drifton: the in-out holders replaced on status 0; nothing sent when one of the three holds data that
// is not serialisable. Throws as the request does, with "Drifton" and "drifton".
void SendDriftonThroughContext(const std::string& path, const std::wstring& target_name, const const_data& input,
                               mutable_data& output, mutable_data& error, const std::vector<std::uint8_t>& parameters,
                               const call_bundle& call);

}  // namespace impl
}  // namespace plx::event_routing::rpc
