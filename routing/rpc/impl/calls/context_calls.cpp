/*
 * Sends requests and driftons to a peer through an RPC context handle and turns the outcome into
 * outputs, a status or an exception. SendRequestThroughContext and SendDriftonThroughContext put
 * the holders into wire form, have the V5 or the older procedure called, rebuild the answer and
 * leave failures to throw_for_status. V5 calls run in run_async, which also heeds the endpoint's
 * stop; older ones run in run_synchronous, which may take a canceller. The returned triples must
 * outlive the status check, since a remote failure is read from their error part.
 */
#include "routing/rpc/impl/calls/context_calls.h"

#include <cstdlib>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/rpc/rpc.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/call_canceller.h"
#include "routing/rpc/impl/calls/waited_calls.h"
#include "routing/rpc/impl/endpoint/queued_event.h"
#include "routing/rpc/impl/delivery/wire_data.h"
#include "routing/rpc/wire/call_guards.h"
#include "tasks/cancel/this_task.h"

namespace plx::event_routing::rpc {

namespace {

const unsigned char k_empty_buffer[1] = {0};

constexpr std::int32_t k_status_fail = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t k_status_no_interface = static_cast<std::int32_t>(0x80004002);

}  // namespace

// Gives the stubs a non-null pointer even for no data: null with count 0, as an empty vector's
// data() may return, becomes the address of a one-byte buffer while the count stays 0. Null with a
// count above 0 is refused.
const unsigned char* ToBytePtr(const unsigned char* bytes, std::size_t count) {
  if (bytes) return bytes;
  if (count != 0) throw exceptions::error("plx::event_routing::rpc::ToBytePtr: Invalid serialized data");
  return k_empty_buffer;
}

namespace impl {

namespace {

// A holder's wire form; the bytes point into the holder.
struct outgoing {
  std::string type;
  const unsigned char* bytes = nullptr;
  std::uint32_t count = 0;

  // An empty holder is sent as an empty type name with count 0. The holder has to outlive this
  // object and stay unchanged, as `bytes` is not a copy.
  explicit outgoing(const const_data& data) {
    if (data) {
      type = data->GetData().GetTypeName();
      const std::uint8_t* serialized = nullptr;
      count = static_cast<std::uint32_t>(data->GetData().GetSerializedData(&serialized));
      bytes = serialized;
    }
    bytes = ToBytePtr(bytes, count);
  }
};

// No holder at all counts as serializable, because `outgoing` has a form for it.
bool serializable(const const_data& data) { return !data || data->GetData().IsSerializable(); }

// The two triples that the runtime allocated for a call's outputs, freed on every path.
struct returned_triples {
  // Null until the call fills them, and std::free accepts null, so a call that failed early needs
  // no special case.
  char* out_type = nullptr;
  unsigned char* out_bytes = nullptr;
  std::uint32_t out_count = 0;
  char* error_type = nullptr;
  unsigned char* error_bytes = nullptr;
  std::uint32_t error_count = 0;

  returned_triples() = default;
  returned_triples(const returned_triples&) = delete;
  returned_triples& operator=(const returned_triples&) = delete;
  ~returned_triples() {
    std::free(out_type);
    std::free(out_bytes);
    std::free(error_type);
    std::free(error_bytes);
  }
};

// An asynchronous call started (guarded) and waited for here, its reply read by this thread: its reply; 1460
// when the time-out passed first and 1223 when the endpoint stopped or the module's close ended the routine
// (the call is then cancelled abortively). A call that the runtime failed (its connection broke, or the
// server did not know its context handle) is the asynchronous form of an RPC exception.
std::int32_t run_async(const char* name, const std::function<void(PRPC_ASYNC_STATE)>& start, const call_bundle& call) {
  const waited_end end = WaitForCall(start, call.timeout, call.stopping, nullptr);
  if (end.raised != 0) RaiseRpcCallFailed(name, end.raised);
  // Success is tested first: if the call did succeed, its reply is returned whatever ended the
  // wait.
  if (end.succeeded()) return static_cast<std::int32_t>(end.reply);
  if (end.waited == WAIT_TIMEOUT) return k_status_timed_out;
  // Three signs of a stop: the call was not started, the second waited handle was signalled, or
  // the call ended as cancelled. All give 1223 as a value, not an exception.
  if (!end.started || end.waited == WAIT_OBJECT_0 + 1 || end.status == RPC_S_CALL_CANCELLED) {
    return static_cast<std::int32_t>(k_send_cancelled);
  }
  // A handle the server no longer knows (it was restarted) is as broken as its connection.
  if (end.status == RPC_S_CALL_FAILED || end.status == RPC_X_SS_CONTEXT_MISMATCH) {
    RaiseRpcCallFailed(name, static_cast<unsigned long>(end.status));
  }
  return static_cast<std::int32_t>(end.status);
}

// The synchronous procedures' outcome of a waited call: the reply, 1460 after the time-out or a cancel of a
// bounded call, else the RPC exception the synchronous form raised.
std::int32_t run_synchronous(const char* name, threading::duration timeout,
                             const std::function<void(PRPC_ASYNC_STATE)>& start, CallCanceller* caller) {
  const waited_end end = WaitForCall(start, timeout, nullptr, caller);
  if (end.raised != 0) RaiseRpcCallFailed(name, end.raised);
  if (end.succeeded()) return static_cast<std::int32_t>(end.reply);
  if (end.waited == WAIT_TIMEOUT) return k_status_timed_out;
  // Without a limit a cancelled call cannot be reported as timed out, so it goes on to the raise
  // below.
  if (end.status == RPC_S_CALL_CANCELLED && timeout != threading::infinite) return k_status_timed_out;
  RaiseRpcCallFailed(name, static_cast<unsigned long>(end.status));
}

// Decodes the status shared by requests and driftons: the throws of a failure, or the status to go on with.
void throw_for_status(std::int32_t status, const std::string& kind, const char* kind_word, const std::string& path,
                      const std::wstring& target_name, const returned_triples& returned) {
  // This status becomes a remote exception built from the error triple. It has to be tested before
  // `status < 0`, since 0x80004005 is negative as an int32 and would otherwise be reported as a
  // plain refusal.
  if (status == k_status_fail) {
    std::shared_ptr<serialization::IDataHolder> error;
    DataFromBytes(error, returned.error_type, returned.error_bytes, returned.error_count, true);
    throw remote_exception_data_exception(std::move(error));
  }
  if (status == k_status_timed_out) throw send_timed_out(kind, path, target_name);
  // Negative means the top bit is set, as in 0x80004002. Zero and positive values other than 1460,
  // for example 1223, pass through without a throw.
  if (status < 0) {
    throw send_refused(status, "Sending of " + path + " " + kind_word + " by RPC failed.");
  }
}

// On status 0: both outputs rebuilt, or 0x80004002 when one cannot be.
std::int32_t rebuild_outputs(const returned_triples& returned, mutable_data& output, mutable_data& error) {
  // Built aside and moved in together: if either triple cannot be decoded, the caller's `output`
  // and `error` both stay as they were.
  mutable_data new_output;
  mutable_data new_error;
  if (!DataFromBytes(new_output, returned.out_type, returned.out_bytes, returned.out_count, true) ||
      !DataFromBytes(new_error, returned.error_type, returned.error_bytes, returned.error_count, true)) {
    return k_status_no_interface;
  }
  output = std::move(new_output);
  error = std::move(new_error);
  return 0;
}

}  // namespace

threading::duration CallTimeoutOf(const routing_parameters& parameters, const char* name,
                                  threading::duration fallback) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return fallback;
  // Only the low 32 bits count: 30000 ends as 30000000, and a stored -1 has all of them set and so
  // means infinite. The fallback serves an absent name only; a stored 0 stays 0.
  const auto milliseconds = static_cast<std::uint32_t>(found->second.numValue & 0xFFFFFFFF);
  if (milliseconds == 0xFFFFFFFF) return threading::infinite;
  // Widened before multiplying: 5000000 * 1000 does not fit in 32 bits.
  return static_cast<threading::duration>(milliseconds) * 1000;
}

std::int32_t CallSynchronousSafe(const char* name, threading::duration timeout,
                                 const std::function<void(PRPC_ASYNC_STATE)>& start) {
  return run_synchronous(name, timeout, start, nullptr);
}

std::int32_t CallSynchronousCancellable(const char* name, threading::duration timeout,
                                        const std::function<void(PRPC_ASYNC_STATE)>& start) {
  // Shared with the callback, which may run on another thread and so needs the canceller to stay
  // alive however this function ends.
  const auto canceller = std::make_shared<CallCanceller>();
  // Before the check: a cancel between the check and the call's start is kept for the call.
  auto on_cancel = tasklib::this_task::register_cancellation_callback_without_cancelation_check(
      [canceller] { canceller->Cancel(); });
  tasklib::this_task::throw_if_cancelled();
  const std::int32_t status = run_synchronous(name, timeout, start, canceller.get());
  on_cancel.reset();
  return status;
}

// A null V5 handle selects the V1 procedure. That path has no stop handle: `call.stopping` is not
// passed on, so such a call lasts until its reply, a failure or its time-out.
std::int32_t CallRequestRoutingSafe(const wire::request_arguments& arguments, const call_bundle& call) {
  static constexpr const char* name = "plx::event_routing::rpc::CallRequestRoutingSafe";
  if (wire::SecureContextHandle v5 = call.context->V5()) {
    return run_async(name, [&](PRPC_ASYNC_STATE s) { wire::CallSendRequestV5(s, v5, arguments); }, call);
  }
  wire::SecureContextHandle v1 = call.context->V1();
  return CallSynchronousSafe(name, call.timeout,
                             [&](PRPC_ASYNC_STATE s) { wire::CallSendRequestV1(s, v1, arguments); });
}

// Same choice as for requests, except that the older procedure is V3.
std::int32_t CallDriftonRoutingSafe(const wire::drifton_arguments& arguments, const call_bundle& call) {
  static constexpr const char* name = "plx::event_routing::rpc::CallDriftonRoutingSafe";
  if (wire::SecureContextHandle v5 = call.context->V5()) {
    return run_async(name, [&](PRPC_ASYNC_STATE s) { wire::CallSendDriftonV5(s, v5, arguments); }, call);
  }
  wire::SecureContextHandle v3 = call.context->V3();
  return CallSynchronousSafe(name, call.timeout,
                             [&](PRPC_ASYNC_STATE s) { wire::CallSendDriftonV3(s, v3, arguments); });
}

bool SendRequestThroughContext(const std::string& path, const std::wstring& target_name, const const_data& input,
                               mutable_data& output, mutable_data& error, const std::vector<std::uint8_t>& parameters,
                               const call_bundle& call) {
  // Nothing is sent for an input that has no serialized form; the caller sees the same false as
  // for an unprocessed request.
  if (!serializable(input)) return false;
  const outgoing in(input);
  returned_triples returned;
  const wire::request_arguments arguments{path.c_str(),
                                          in.type.c_str(),
                                          in.bytes,
                                          in.count,
                                          &returned.out_type,
                                          &returned.out_bytes,
                                          &returned.out_count,
                                          &returned.error_type,
                                          &returned.error_bytes,
                                          &returned.error_count,
                                          ToBytePtr(parameters.data(), parameters.size()),
                                          static_cast<std::uint32_t>(parameters.size())};
  std::int32_t status = CallRequestRoutingSafe(arguments, call);
  // Outputs are rebuilt only on 0, so other statuses leave them untouched. A failed rebuild
  // replaces the 0 by 0x80004002, which is negative, so the next line throws send_refused.
  if (status == 0) status = rebuild_outputs(returned, output, error);
  throw_for_status(status, "Request", "request", path, target_name, returned);
  return status == 0;
}

void SendDriftonThroughContext(const std::string& path, const std::wstring& target_name, const const_data& input,
                               mutable_data& output, mutable_data& error, const std::vector<std::uint8_t>& parameters,
                               const call_bundle& call) {
  // A drifton sends its current output and error as well as the input, so all three need a wire
  // form; if one has none, the method returns with no call made.
  if (!serializable(input) || !serializable(output) || !serializable(error)) return;
  const outgoing in(input);
  // These bytes belong to the caller's holders, which stay in place during the call because
  // rebuild_outputs replaces them only afterwards.
  const outgoing out(output);
  const outgoing err(error);
  returned_triples returned;
  const wire::drifton_arguments arguments{path.c_str(),
                                          in.type.c_str(),
                                          in.bytes,
                                          in.count,
                                          out.type.c_str(),
                                          out.bytes,
                                          out.count,
                                          &returned.out_type,
                                          &returned.out_bytes,
                                          &returned.out_count,
                                          err.type.c_str(),
                                          err.bytes,
                                          err.count,
                                          &returned.error_type,
                                          &returned.error_bytes,
                                          &returned.error_count,
                                          ToBytePtr(parameters.data(), parameters.size()),
                                          static_cast<std::uint32_t>(parameters.size())};
  std::int32_t status = CallDriftonRoutingSafe(arguments, call);
  if (status == 0) status = rebuild_outputs(returned, output, error);
  throw_for_status(status, "Drifton", "drifton", path, target_name, returned);
}

}  // namespace impl
}  // namespace plx::event_routing::rpc
