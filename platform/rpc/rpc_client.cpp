// The client side of the local RPC runtime: binding handles, their connections, synchronous and
// asynchronous calls with their cancels, and the client's context handles.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/base/wide.h"
#include "platform/security/security.h"

using namespace plx::platform::detail::rpc;

namespace plx::platform::detail::rpc {

namespace {

// Source of call ids for the whole process, shared by every connection. The first call gets 1, the
// next 2, and the atomic increment keeps ids distinct when several threads start calls at once.
std::atomic<std::uint64_t> g_call_ids{1};

// Raises instead of returning an error, so a call made without an interface description ends here,
// before a frame is built.
const RPC_SYNTAX_IDENTIFIER& interface_id(const RPC_CLIENT_INTERFACE* spec) {
  if (!spec) RpcRaiseException(RPC_S_UNKNOWN_IF);
  return spec->InterfaceId;
}

// Common first half of synchronous and asynchronous calls: records the call, frames its arguments
// and sends them, without waiting for the reply. caller_reads tells the connection that the thread
// waiting for this call reads the reply itself. outputs is kept for client_async::complete to run;
// a synchronous call passes none and takes the raw body.
std::shared_ptr<pending_call> start(const std::shared_ptr<client_connection>& connection, const GUID& object,
                                    const RPC_CLIENT_INTERFACE* spec, unsigned procedure,
                                    const wire_writer& arguments, HANDLE event, bool caller_reads,
                                    std::function<void(wire_reader&)> outputs) {
  const RPC_SYNTAX_IDENTIFIER& id = interface_id(spec);
  auto call = std::make_shared<pending_call>();
  call->id = g_call_ids.fetch_add(1);
  call->event = event;
  call->caller_reads = caller_reads;
  call->outputs = std::move(outputs);
  // The call holds its connection only weakly, so a pending call does not keep the connection
  // alive. Users of this field must lock it and handle a null result.
  call->connection = connection;
  call_frame frame;
  frame.call_id = call->id;
  frame.interface_uuid = id.SyntaxGUID;
  frame.major = id.SyntaxVersion.MajorVersion;
  frame.minor = id.SyntaxVersion.MinorVersion;
  frame.procedure = procedure;
  frame.object = object;
  // The call object goes along with its encoded frame, so it has to be filled in completely before
  // this line: a reply can arrive before send returns.
  if (!connection->send(call, encode_call(frame, arguments.bytes()))) RpcRaiseException(RPC_S_SERVER_UNAVAILABLE);
  return call;
}

// One synchronous call on the connection: the caller reads its own reply and waits for it without limit,
// as local RPC knows no call time-out.
void call_sync(const std::shared_ptr<client_connection>& connection, const client_binding& binding,
               const RPC_CLIENT_INTERFACE* spec, unsigned procedure, const wire_writer& arguments,
               std::vector<std::uint8_t>& reply) {
  auto pending = start(connection, binding.object, spec, procedure, arguments, nullptr, true, nullptr);
  // With no stop handle and a deadline of -1, neither a stop nor a time-out can end this wait.
  connection->wait(*pending, nullptr, -1);
  std::unique_lock<std::mutex> guard(pending->lock);
  // The status and body may be read only once done is set, and under the call's lock. The
  // predicate also covers a call that finished before this point, in which case there is no wait.
  pending->done_signal.wait(guard, [&] { return pending->done; });
  const RPC_STATUS status = static_cast<RPC_STATUS>(pending->status);
  if (status == RPC_S_OK) reply = std::move(pending->body);
  // The lock is released before raising, so the error does not leave this function with the call
  // still locked.
  guard.unlock();
  if (status != RPC_S_OK) RpcRaiseException(status);
}

// The real-time deadline of a wait of `timeout_ms` machine milliseconds; negative for INFINITE.
std::int64_t deadline_after(unsigned long timeout_ms) {
  // INFINITE is a large ordinary number, so it has to be caught before the conversion, or it would
  // become a real though distant deadline.
  if (timeout_ms == INFINITE) return -1;
  // The result is a point in time, not a duration. If machine time runs at real speed, a timeout
  // of 250 gives the current monotonic time plus 250,000,000 ns.
  return monotonic_ns() + plx::platform::real_ns_for_machine_ms(timeout_ms);
}

// A null handle is refused before anything is sent, as generated stubs refuse a null input context handle.
client_context_object* as_context(plx::platform::rpc::client_context context) {
  if (!context) RpcRaiseException(RPC_X_SS_IN_NULL_CONTEXT);
  return static_cast<client_context_object*>(context);
}

// A client's asynchronous call, completed by RpcAsyncCompleteCall.
struct client_async final : async_record {
  // Shared because the connection side works with the same call; the record's own reference keeps
  // the call usable until complete deletes the record.
  std::shared_ptr<pending_call> call;

  // Ends the call and frees this record, unless the reply is still outstanding; then nothing
  // changes and the caller may try again. The outcome is the return value: a cancel, the call's
  // failure status, or an error raised while decoding the reply.
  RPC_STATUS complete(PRPC_ASYNC_STATE state, void* reply) override {
    std::unique_lock<std::mutex> guard(call->lock);
    if (!call->done) return RPC_S_ASYNC_CALL_PENDING;
    // An abort sets done and cancelled but leaves status alone, so the flag has to be looked at
    // first.
    const std::uint32_t status = call->cancelled ? RPC_S_CALL_CANCELLED : call->status;
    // The body and the output reader are moved out under the lock, so decoding below can run
    // without holding it.
    std::vector<std::uint8_t> body = std::move(call->body);
    auto outputs = std::move(call->outputs);
    guard.unlock();
    wait_signalled(*call);  // the event is the caller's again once the call is completed
    // Clearing RuntimeInfo makes the state usable for another call, and a second completion gets
    // RPC_S_INVALID_ASYNC_HANDLE instead of reaching a deleted record.
    state->RuntimeInfo = nullptr;
    // The record owns itself from here on, so every return below deletes it. No caller may touch
    // the record after a result other than RPC_S_ASYNC_CALL_PENDING.
    std::unique_ptr<client_async> self(this);
    if (status != RPC_S_OK) return static_cast<RPC_STATUS>(status);
    std::uint32_t result = 0;
    // The reader reports malformed replies by raising, and this turns that into a returned status.
    // The body starts with the 32-bit result, followed by the outputs; finish comes last, once all
    // of them have been read.
    const unsigned long code = plx::platform::rpc_try_except([&] {
      wire_reader reader(body.data(), body.size());
      result = reader.get_u32();
      if (outputs) outputs(reader);
      reader.finish();
    });
    if (code) return static_cast<RPC_STATUS>(code);
    // Written only after the whole reply has decoded, so a failed call leaves the caller's result
    // untouched. The buffer must hold at least four bytes.
    if (reply) std::memcpy(reply, &result, sizeof(result));
    return RPC_S_OK;
  }

  // A plain cancel only sends a request to the server, and the call stays pending until it ends in
  // the usual way. An abort finishes the call here at once. Either way the record survives, and
  // RpcAsyncCompleteCall is still needed to free it.
  RPC_STATUS cancel(PRPC_ASYNC_STATE, bool abort) override {
    // Locked before the call's mutex and declared outside its block, so if this turns out to be
    // the last reference, the connection is destroyed only after that mutex is released.
    const std::shared_ptr<client_connection> connection = call->connection.lock();
    {
      std::lock_guard<std::mutex> guard(call->lock);
      // A call that has already ended keeps its result; cancelling it succeeds without effect.
      if (call->done) return RPC_S_OK;
      if (abort) {
        // Done now, as cancelled: its late reply is dropped.
        call->done = true;
        call->cancelled = true;
        if (connection) connection->forget(call->id);
        if (call->event) SetEvent(call->event);
        call->done_signal.notify_all();
      }
    }
    if (!connection) return RPC_S_OK;
    connection->send_cancel(call->id);
    // The thread now reading the connection may be the one waiting for the aborted call, so it is
    // interrupted rather than left to wait for a reply.
    if (abort) connection->interrupt_reading_caller();
    return RPC_S_OK;
  }
};

// Starts the call and ties it to the state through RuntimeInfo. A state carries one call at a
// time, so a non-null RuntimeInfo is refused until the earlier call has been completed.
void start_async(PRPC_ASYNC_STATE state, const std::shared_ptr<client_connection>& connection, const GUID& object,
                 const RPC_CLIENT_INTERFACE* spec, unsigned procedure, const wire_writer& arguments,
                 std::function<void(wire_reader&)> outputs) {
  if (!state || state->Size != sizeof(RPC_ASYNC_STATE) || state->RuntimeInfo) {
    RpcRaiseException(RPC_S_INVALID_ASYNC_HANDLE);
  }
  const HANDLE event = state->NotificationType == RpcNotificationTypeEvent ? state->u.hEvent : nullptr;
  // Allocated before the call is sent, so running out of memory here cannot leave a sent call
  // without a record.
  auto record = std::make_unique<client_async>();
  // Without notification the caller waits in wait_for_reply, reading the reply itself.
  record->call = start(connection, object, spec, procedure, arguments, event,
                       state->NotificationType == RpcNotificationTypeNone, std::move(outputs));
  // RuntimeInfo is untyped, and its readers cast it back to async_record*. It must therefore be
  // stored as exactly that base pointer, not as a client_async*.
  state->RuntimeInfo = static_cast<async_record*>(record.release());
}

}  // namespace

// A binding handle may stand for a client binding or for a server call, told apart by kind. Null
// is returned for a null handle and for one of another kind, so callers need a single check.
client_binding* as_client_binding(RPC_BINDING_HANDLE binding) {
  auto* b = static_cast<client_binding*>(binding);
  return b && b->kind == binding_kind::client ? b : nullptr;
}

// Returns the binding's live connection, or makes a new one if there is none or the old one has
// ended. The binding's lock is held throughout, so threads making their first calls together share
// one connection. Callers must not already hold that lock.
std::shared_ptr<client_connection> binding_connection(client_binding& binding, const RPC_CLIENT_INTERFACE* spec) {
  std::lock_guard<std::mutex> guard(binding.lock);
  if (binding.connection && !binding.connection->closed() && !binding.connection->hung_up()) return binding.connection;
  // The endpoint found is stored in the binding, so later reconnects go straight to it without
  // another lookup. Without an interface there is nothing to look up, and a partial binding then
  // fails with EPT_S_NOT_REGISTERED.
  if (binding.endpoint.empty()) {
    // A partial binding becomes a full one with its first call, as the runtime's endpoint resolution does.
    const RPC_SYNTAX_IDENTIFIER* id = spec ? &spec->InterfaceId : nullptr;
    if (!id || !mapped_endpoint(id->SyntaxGUID, id->SyntaxVersion.MajorVersion, id->SyntaxVersion.MinorVersion,
                                binding.object, binding.endpoint)) {
      RpcRaiseException(EPT_S_NOT_REGISTERED);
    }
  }
  const int fd = connect_endpoint(binding.endpoint);
  if (fd < 0) RpcRaiseException(RPC_S_SERVER_UNAVAILABLE);
  // When a server SID was set through the authentication info, the peer is checked before any call
  // is sent on the new connection.
  if (!binding.server_sid.empty() && !served_as(fd, binding.server_sid)) {
    ::close(fd);
    RpcRaiseException(RPC_S_SEC_PKG_ERROR);
  }
  // Until the connection object exists the descriptor belongs to this function, so a failed
  // construction has to close it here.
  try {
    binding.connection = std::make_shared<client_connection>(fd);
  } catch (const std::exception&) {
    ::close(fd);
    RpcRaiseException(RPC_S_OUT_OF_MEMORY);
  }
  binding.connection->start();
  return binding.connection;
}

}  // namespace plx::platform::detail::rpc

// Turns a string such as "ncalrpc:[demo]" into a binding whose endpoint is "demo"; nothing is
// connected until a call needs it. An empty endpoint is accepted and gives a partial binding. On
// failure the caller's handle is left unwritten.
RPC_STATUS WINAPI RpcBindingFromStringBindingW(RPC_WSTR string_binding, RPC_BINDING_HANDLE* binding) {
  if (!binding) return RPC_S_INVALID_ARG;
  RPC_WSTR object = nullptr;
  RPC_WSTR protseq = nullptr;
  RPC_WSTR endpoint = nullptr;
  const RPC_STATUS status = RpcStringBindingParseW(string_binding, &object, &protseq, nullptr, &endpoint, nullptr);
  if (status != RPC_S_OK) return status;
  // Compared now because the string is freed below, before the result is used. The errors are
  // returned only after all three strings are freed, so no path leaks them.
  const bool local = plx::platform::iequals(protseq, L"ncalrpc");
  auto made = std::make_unique<client_binding>();
  made->endpoint = endpoint;
  const bool uuid_ok = !*object || parse_uuid(object, made->object);
  RpcStringFreeW(&object);
  RpcStringFreeW(&protseq);
  RpcStringFreeW(&endpoint);
  if (!uuid_ok) return RPC_S_INVALID_STRING_UUID;
  if (!local) return RPC_S_PROTSEQ_NOT_SUPPORTED;
  *binding = made.release();
  return RPC_S_OK;
}

// Works for both kinds of binding handle: a client binding gives its own endpoint and object, a
// server call those of its connection and its frame. A nil object is left out of the text.
RPC_STATUS WINAPI RpcBindingToStringBindingW(RPC_BINDING_HANDLE binding, RPC_WSTR* string_binding) {
  if (!string_binding) return RPC_S_INVALID_ARG;
  std::wstring endpoint;
  GUID object{};
  if (client_binding* client = as_client_binding(binding)) {
    endpoint = client->endpoint;
    object = client->object;
  } else if (server_call* call = call_of(binding)) {
    endpoint = call->connection->endpoint;
    object = call->frame.object;
  } else {
    return RPC_S_INVALID_BINDING;
  }
  std::wstring object_text = is_nil(object) ? std::wstring() : uuid_text(object);
  return RpcStringBindingComposeW(object_text.empty() ? nullptr : object_text.data(), const_cast<wchar_t*>(L"ncalrpc"),
                                  nullptr, endpoint.data(), nullptr, string_binding);
}

// Only client bindings can be freed; a server call's handle is refused and left as it is. On
// success the caller's variable is nulled, but other copies of the handle dangle.
RPC_STATUS WINAPI RpcBindingFree(RPC_BINDING_HANDLE* binding) {
  if (!binding) return RPC_S_INVALID_ARG;
  client_binding* client = as_client_binding(*binding);
  if (!client) return RPC_S_INVALID_BINDING;
  delete client;
  *binding = nullptr;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcBindingSetOption(RPC_BINDING_HANDLE binding, unsigned long, ULONG_PTR) {
  // Every binding is ncalrpc, and binding options are for ncacn_* bindings.
  return as_client_binding(binding) ? RPC_S_CANNOT_SUPPORT : RPC_S_INVALID_BINDING;
}

namespace {

// Checks every argument before changing the binding, so a refused call leaves the earlier settings
// in force. Of the values accepted, only the level, the service and the server SID are kept.
RPC_STATUS set_auth_info(RPC_BINDING_HANDLE binding, unsigned long authn_level, unsigned long authn_service,
                         void* identity, unsigned long authz_service, RPC_SECURITY_QOS* qos) {
  client_binding* client = as_client_binding(binding);
  if (!client) return RPC_S_INVALID_BINDING;
  // Levels form an ordered range, so one comparison covers them: privacy is 6, and 7 is refused.
  if (authn_level > RPC_C_AUTHN_LEVEL_PKT_PRIVACY) return RPC_S_UNKNOWN_AUTHN_LEVEL;
  if (authn_service != RPC_C_AUTHN_NONE && authn_service != RPC_C_AUTHN_WINNT && authn_service != RPC_C_AUTHN_DEFAULT) {
    return RPC_S_UNKNOWN_AUTHN_SERVICE;
  }
  if (authz_service > RPC_C_AUTHZ_NAME) return RPC_S_UNKNOWN_AUTHZ_SERVICE;
  if (identity) return RPC_S_INVALID_ARG;
  if (qos && ((qos->Version != RPC_C_SECURITY_QOS_VERSION && qos->Version != RPC_C_SECURITY_QOS_VERSION_3) ||
              qos->IdentityTracking > RPC_C_QOS_IDENTITY_DYNAMIC || qos->ImpersonationType > RPC_C_IMP_LEVEL_DELEGATE)) {
    return RPC_S_INVALID_ARG;
  }
  std::vector<BYTE> server_sid;
  if (qos && (qos->Capabilities & RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH)) {
    // Only the version 3 structure has a Sid field, so the version must be known before the cast
    // is used. Asking for mutual authentication without a valid SID is an error.
    const auto* v3 = qos->Version == RPC_C_SECURITY_QOS_VERSION_3 ? reinterpret_cast<RPC_SECURITY_QOS_V3*>(qos) : nullptr;
    if (!v3 || !v3->Sid || !IsValidSid(v3->Sid)) return RPC_S_INVALID_ARG;
    const auto* bytes = static_cast<const BYTE*>(v3->Sid);
    // The SID is copied, so the caller may free its own after the call.
    server_sid.assign(bytes, bytes + GetLengthSid(v3->Sid));
  }
  std::lock_guard<std::mutex> guard(client->lock);
  client->authn_level = authn_level;
  client->authn_service = authn_service;
  // Without mutual authentication the vector is empty, which removes a SID set by an earlier call.
  client->server_sid = std::move(server_sid);
  return RPC_S_OK;
}

}  // namespace

// The A and W forms differ only in the type of the server principal name, which neither uses, so
// both share one implementation.
RPC_STATUS WINAPI RpcBindingSetAuthInfoExA(RPC_BINDING_HANDLE binding, RPC_CSTR, unsigned long authn_level,
                                           unsigned long authn_service, void* identity, unsigned long authz_service,
                                           RPC_SECURITY_QOS* qos) {
  return set_auth_info(binding, authn_level, authn_service, identity, authz_service, qos);
}

RPC_STATUS WINAPI RpcBindingSetAuthInfoExW(RPC_BINDING_HANDLE binding, RPC_WSTR, unsigned long authn_level,
                                           unsigned long authn_service, void* identity, unsigned long authz_service,
                                           RPC_SECURITY_QOS* qos) {
  return set_auth_info(binding, authn_level, authn_service, identity, authz_service, qos);
}

RPC_STATUS WINAPI RpcCancelThreadEx(void* thread, long) {
  if (!thread) return RPC_S_INVALID_ARG;
  // A pseudo handle, such as the one for the current thread, is not looked up like a real handle
  // and needs its own resolution.
  std::shared_ptr<plx::platform::detail::object> object =
      plx::platform::detail::is_pseudo_handle(thread) ? plx::platform::detail::resolve_pseudo_handle(thread)
                                                      : plx::platform::detail::lookup_handle(thread);
  if (!object || object->kind() != plx::platform::detail::object_kind::thread) return RPC_S_INVALID_ARG;
  if (!(object->access & THREAD_SET_CONTEXT)) return RPC_S_ACCESS_DENIED;
  // Local calls cannot be cancelled this way: a call the thread makes goes on.
  return RPC_S_OK;
}

// The handle given out points at the binding inside the context object. It is valid only while the
// context exists and must not be passed to RpcBindingFree, which would delete part of another
// object.
RPC_STATUS WINAPI RpcSsGetContextBinding(void* context_handle, RPC_BINDING_HANDLE* binding) {
  if (!context_handle || !binding) return RPC_S_INVALID_ARG;
  *binding = &static_cast<client_context_object*>(context_handle)->binding;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcIfInqId(RPC_IF_HANDLE interface_handle, RPC_IF_ID* id) {
  if (!interface_handle || !id) return RPC_S_INVALID_ARG;
  const auto* spec = static_cast<const RPC_CLIENT_INTERFACE*>(interface_handle);
  id->Uuid = spec->InterfaceId.SyntaxGUID;
  id->VersMajor = spec->InterfaceId.SyntaxVersion.MajorVersion;
  id->VersMinor = spec->InterfaceId.SyntaxVersion.MinorVersion;
  return RPC_S_OK;
}

// Must not be used on a state whose call is still outstanding: zeroing RuntimeInfo would lose the
// only pointer to the record.
RPC_STATUS WINAPI RpcAsyncInitializeHandle(PRPC_ASYNC_STATE state, unsigned size) {
  if (!state || size != sizeof(RPC_ASYNC_STATE)) return RPC_S_INVALID_ARG;
  // Zeroing also selects RpcNotificationTypeNone, so unless the caller sets another type, it has
  // to wait in wait_for_reply.
  std::memset(state, 0, sizeof(*state));
  state->Size = size;
  state->Signature = 0x43595341;
  return RPC_S_OK;
}

// The virtual call lets any kind of async_record finish in its own way; for a client call this is
// client_async::complete.
RPC_STATUS WINAPI RpcAsyncCompleteCall(PRPC_ASYNC_STATE state, void* reply) {
  if (!state || !state->RuntimeInfo) return RPC_S_INVALID_ASYNC_HANDLE;
  return static_cast<async_record*>(state->RuntimeInfo)->complete(state, reply);
}

RPC_STATUS WINAPI RpcAsyncCancelCall(PRPC_ASYNC_STATE state, BOOL abort) {
  if (!state || !state->RuntimeInfo) return RPC_S_INVALID_ASYNC_HANDLE;
  return static_cast<async_record*>(state->RuntimeInfo)->cancel(state, abort != FALSE);
}

namespace plx::platform::rpc {

// Unlike the Rpc* functions above, the functions here report errors by raising them, so reply is
// filled only if the call returns normally.
void call(RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* spec, unsigned procedure,
          const wire_writer& arguments, std::vector<std::uint8_t>& reply) {
  client_binding* client = as_client_binding(binding);
  if (!client) RpcRaiseException(RPC_S_INVALID_BINDING);
  call_sync(binding_connection(*client, spec), *client, spec, procedure, arguments, reply);
}

// The context supplies only the binding to call on. Its wire form is not added here, so the
// arguments must already contain it.
void call_in_context(client_context context, const RPC_CLIENT_INTERFACE* spec, unsigned procedure,
                     const wire_writer& arguments, std::vector<std::uint8_t>& reply) {
  client_context_object* handle = as_context(context);
  call_sync(binding_connection(handle->binding, spec), handle->binding, spec, procedure, arguments, reply);
}

// The connection is obtained before start_async checks the state, so an invalid state is reported
// only after a connection has been made.
void call_async(PRPC_ASYNC_STATE state, RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* spec,
                unsigned procedure, const wire_writer& arguments, std::function<void(wire_reader&)> outputs) {
  client_binding* client = as_client_binding(binding);
  if (!client) RpcRaiseException(RPC_S_INVALID_BINDING);
  start_async(state, binding_connection(*client, spec), client->object, spec, procedure, arguments,
              std::move(outputs));
}

void call_async_in_context(PRPC_ASYNC_STATE state, client_context context, const RPC_CLIENT_INTERFACE* spec,
                           unsigned procedure, const wire_writer& arguments, std::function<void(wire_reader&)> outputs) {
  client_context_object* handle = as_context(context);
  start_async(state, binding_connection(handle->binding, spec), handle->object, spec, procedure, arguments,
              std::move(outputs));
}

// Waits for the reply but does not consume it: after WAIT_OBJECT_0 the caller still has to call
// RpcAsyncCompleteCall, even for a failed call. The result is WAIT_OBJECT_0 + 1 if stop ended the
// wait. The call must not be completed by another thread meanwhile, as that deletes the record in
// use here.
DWORD wait_for_reply(PRPC_ASYNC_STATE state, HANDLE stop, DWORD timeout_ms) {
  // The dynamic cast turns away records that are not client calls, since those have no reply to
  // wait for.
  auto* record = state ? dynamic_cast<client_async*>(static_cast<async_record*>(state->RuntimeInfo)) : nullptr;
  if (!record) {
    SetLastError(RPC_S_INVALID_ASYNC_HANDLE);
    return WAIT_FAILED;
  }
  pending_call& call = *record->call;
  const std::shared_ptr<client_connection> connection = call.connection.lock();
  if (!connection) return WAIT_OBJECT_0;  // a call outlives its connection only once failed
  switch (connection->wait(call, stop, deadline_after(timeout_ms))) {
    case wait_end::done:
      return WAIT_OBJECT_0;
    case wait_end::stopped:
      return WAIT_OBJECT_0 + 1;
    case wait_end::timed_out:
      break;
  }
  return WAIT_TIMEOUT;
}

void wake_reply_waits(HANDLE stop) { wake_waits_on(stop); }

// Makes the client's handle for a context the server returned. The binding's details are copied
// and its connection shared, so the context stays usable after the original binding is freed. A
// null wire handle gives a null context, and the binding is then not even looked at.
client_context take_context(RPC_BINDING_HANDLE binding, const context_wire& handle) {
  if (handle.null()) return nullptr;
  client_binding* client = as_client_binding(binding);
  if (!client) RpcRaiseException(RPC_S_INVALID_BINDING);
  // Must come before the guard below, because binding_connection takes the same non-recursive
  // lock. It also fills in a missing endpoint, so the copy made afterwards is complete.
  std::shared_ptr<client_connection> connection = binding_connection(*client);
  auto* made = new client_context_object;
  made->wire = handle;
  made->object = client->object;
  std::lock_guard<std::mutex> guard(client->lock);
  made->binding.endpoint = client->endpoint;
  made->binding.object = client->object;
  made->binding.server_sid = client->server_sid;
  made->binding.connection = std::move(connection);
  return made;
}

// Applies the handle a server sent back for an existing context. A null one means the context is
// gone on the server, so the client object is deleted and the caller's variable nulled; any other
// replaces the stored wire form. Without an existing context nothing happens; take_context creates
// new ones.
void update_context(client_context* context, const context_wire& handle) {
  if (!context || !*context) return;
  if (handle.null()) {
    destroy_context(context);
    return;
  }
  static_cast<client_context_object*>(*context)->wire = handle;
}

context_wire context_of(client_context context) { return as_context(context)->wire; }

// Frees only the client's object and sends no call to the server. An already null context is
// accepted, as deleting null does nothing, so a second call through the same variable is harmless.
void destroy_context(client_context* context) {
  if (!context) return;
  delete static_cast<client_context_object*>(*context);
  *context = nullptr;
}

}  // namespace plx::platform::rpc
