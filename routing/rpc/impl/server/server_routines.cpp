/*
 * Receives the transport's incoming RPC calls and turns them into operations of the endpoint they
 * address. A working routine first opens a RoutineScope, so that the module's close can wait for
 * it, and then checks the running flag itself. Calls that carry a secure context reach their
 * endpoint through the context's connection data; the others reach it through the object of the
 * call's binding. Failures travel back as status codes or null handles, or end in the log where
 * the procedure has no result. The tables near the end adapt the wire signatures to these
 * routines, and InstallServerRoutines hooks them in.
 */
#include "routing/rpc/impl/server/server_routines.h"

#include <exception>
#include <mutex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/processes/processes.h"
#include "platform/windows.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/server/routines_in_flight.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/wire/interfaces.h"
#include "tasks/processor/tasks/impersonation_guard.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0210";

// The line is a parameter because __LINE__ must expand where the message is logged, not in here.
log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// An impersonation that a message handler left on this server thread ends with the message.
void revert(const char* path) { tasklib::detail::revert_leftover_impersonation(path ? path : ""); }

// The null binding stands for the call this thread is serving, so this works only on a server
// thread inside a routine.
std::uint32_t caller_pid() {
  ULONG pid = 0;
  I_RpcBindingInqLocalClientPID(nullptr, &pid);
  return pid;
}

// Null when the module knows no endpoint for the call's object; callers must test for it.
std::shared_ptr<RpcEndpoint> endpoint_of_call(handle_t binding) {
  return GetModule().LookupEndpoint(DescribeCallBinding(binding).object_binding);
}

// The common steps of the context procedures: the endpoint that owns the context, or the refusal status.
std::shared_ptr<RpcEndpoint> context_endpoint(void* context, std::int32_t& status,
                                              std::shared_ptr<ConnectionContextData>* found = nullptr) {
  if (!ModuleRunning()) {
    status = k_status_closed;
    return nullptr;
  }
  std::shared_ptr<ConnectionContextData> data = GetModule().FindConnectionContext(context);
  if (!data) {
    // The module may close between the check above and the lookup, so a miss is judged by a second
    // look at the flag: 641 if it closed meanwhile, 0x80070006 if the context is really unknown.
    status = ModuleRunning() ? k_status_unknown_context : k_status_closed;
    return nullptr;
  }
  if (!data->Registered()) {
    status = k_status_closed;
    return nullptr;
  }
  // The connection data refers to its endpoint weakly. The locked pointer keeps the endpoint alive
  // for the rest of the call, and one already gone gives E_FAIL. On success the status keeps the
  // value the caller set.
  std::shared_ptr<RpcEndpoint> endpoint = data->endpoint.lock();
  if (!endpoint) status = k_status_fail;
  if (found) *found = std::move(data);
  return endpoint;
}

// Runs a receive operation; a logged exception gives E_FAIL.
template <class F>
std::int32_t guarded(const char* path, F receive) {
  // Preset to failure, so both handlers below need only log: an exception leaves the assignment
  // undone.
  std::int32_t status = k_status_fail;
  try {
    status = receive();
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "Receiving {} failed.", path ? path : "");
  } catch (...) {
    log::Error(site(__LINE__), "Receiving {} failed.", path ? path : "");
  }
  // Placed after the handlers so that it runs whether the receive returned or threw; the runtime
  // uses this thread again for other calls.
  revert(path);
  return status;
}

// A refused call still sends its output parameters back, so they must hold a valid empty triple
// rather than whatever the pointers led to.
void empty_request(const wire::request_arguments& a) {
  EmptyOutputTriple(a.out_type, a.out_bytes, a.out_count);
  EmptyOutputTriple(a.error_type, a.error_bytes, a.error_count);
}

void empty_drifton(const wire::drifton_arguments& a) {
  EmptyOutputTriple(a.new_out_type, a.new_out_bytes, a.new_out_count);
  EmptyOutputTriple(a.new_error_type, a.new_error_bytes, a.new_error_count);
}

// A closed module, an object without an endpoint and an exception all give a null handle. The
// runtime takes null as no open context, so no run-down follows for it.
void* create_secure_context(handle_t binding, const wchar_t* connection_string, std::int32_t cookie) {
  const RoutineScope scope;
  // The scope does not tell whether it was entered, so the routine has to read the flag for
  // itself.
  if (!ModuleRunning()) return nullptr;
  try {
    const std::uint32_t pid = caller_pid();
    const std::shared_ptr<RpcEndpoint> endpoint = endpoint_of_call(binding);
    return endpoint ? endpoint->CreateSecureContextCommonImpl(pid, connection_string, cookie) : nullptr;
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "CreateSecureContext failed.");
    return nullptr;
  }
}

// Serves both the client's explicit close and the run-down. Every path sets the handle to null,
// which tells the runtime that the context is closed.
void close_secure_context(void** context) {
  const RoutineScope scope;
  if (!ModuleRunning()) {
    *context = nullptr;
    return;
  }
  // This shared pointer keeps the connection data alive to the end of the routine, so its address
  // still serves to find the resend registrations after ReleaseContext has let the context go.
  std::shared_ptr<ConnectionContextData> data = GetModule().FindConnectionContext(*context);
  // Saved before the handle is cleared, since ReleaseContext needs the old value.
  void* value = *context;
  *context = nullptr;
  if (!data || !data->Registered()) return;
  const std::shared_ptr<RpcEndpoint> endpoint = data->endpoint.lock();
  if (!endpoint) return;
  try {
    // The last handle of the connection: the resend registrations made through it end with it, and the
    // forwarding handlers of masks left without targets go (outside the endpoint's lock).
    if (endpoint->GetServerSecureContextManager()->ReleaseContext(value)) {
      endpoint->UnregisterResendToByConnectionContext(data.get());
      endpoint->RemoveEmptyResenders();
    }
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "CloseSecureContext failed.");
  }
}

// The caller gets no answer: a closed module ends the call silently, and an unknown endpoint
// leaves only a log entry.
void confirm_secure_context(handle_t binding, std::int32_t cookie) {
  const RoutineScope scope;
  if (!ModuleRunning()) return;
  const full_endpoint_descr described = DescribeCallBinding(binding);
  log::Debug(site(__LINE__), L"plx::event_routing::rpc::impl::ConfirmSecureContextImpl({}, {})",
             described.object_binding, cookie);
  const std::shared_ptr<RpcEndpoint> endpoint = GetModule().LookupEndpoint(described.object_binding);
  if (!endpoint) {
    log::Info(site(__LINE__), "No such an endpoint");
    return;
  }
  const std::uint32_t pid = caller_pid();
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::ConfirmSecureContextImpl({}), pid={}",
             cookie, pid);
  endpoint->ConfirmSecureContextImpl(cookie, pid);
}

// The pattern of the three sends: find the endpoint, refuse with a status or run the receive under
// guarded. After a close, for example, the caller gets 641 and no endpoint is touched.
std::int32_t send_event(void* context, const wire::event_arguments& a) {
  const RoutineScope scope;
  std::int32_t status = 0;
  const std::shared_ptr<RpcEndpoint> endpoint = context_endpoint(context, status);
  if (!endpoint) {
    // The refusal never reaches guarded, which otherwise does the revert.
    revert(a.path);
    return status;
  }
  return guarded(a.path, [&] { return endpoint->ReceiveEvent(a); });
}

std::int32_t send_request(void* context, const wire::request_arguments& a) {
  const RoutineScope scope;
  std::int32_t status = 0;
  const std::shared_ptr<RpcEndpoint> endpoint = context_endpoint(context, status);
  if (!endpoint) {
    empty_request(a);
    revert(a.path);
    return status;
  }
  // The lambda borrows the arguments and the endpoint by reference, which holds because guarded
  // calls it before returning.
  return guarded(a.path, [&] { return endpoint->ReceiveRequest(a); });
}

std::int32_t send_drifton(void* context, const wire::drifton_arguments& a) {
  const RoutineScope scope;
  std::int32_t status = 0;
  const std::shared_ptr<RpcEndpoint> endpoint = context_endpoint(context, status);
  if (!endpoint) {
    empty_drifton(a);
    revert(a.path);
    return status;
  }
  return guarded(a.path, [&] { return endpoint->ReceiveDrifton(a); });
}

// Also passes on the connection data, because close_secure_context later unregisters resends by
// that same data. A null mask or connection string arrives as an empty one.
std::int32_t ask_for_resending(void* context, const char* mask, const wchar_t* connection_string, std::int32_t kind,
                               std::int32_t session) {
  const RoutineScope scope;
  std::int32_t status = 0;
  std::shared_ptr<ConnectionContextData> data;
  const std::shared_ptr<RpcEndpoint> endpoint = context_endpoint(context, status, &data);
  if (!endpoint) return status;
  try {
    return endpoint->AskForResendingServerImpl(data, mask ? mask : "", connection_string ? connection_string : L"",
                                               kind, session);
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "AskForResending failed.");
    return k_status_fail;
  }
}

// Sends the reply and ends the asynchronous call. Neither the state nor the call's arguments may
// be used afterwards, so outputs must be filled and impersonation reverted before.
void complete(PRPC_ASYNC_STATE state, std::int32_t status) { RpcAsyncCompleteCall(state, &status); }

void connect_back(handle_t binding, const wchar_t* connection_string) {
  const RoutineScope scope;
  if (!ModuleRunning()) return;
  try {
    const std::uint32_t pid = caller_pid();
    const std::shared_ptr<RpcEndpoint> endpoint = endpoint_of_call(binding);
    // Trust is asked before the connection string is parsed, so a refused process causes no call
    // context to be created.
    if (!endpoint || !endpoint->IsProcessTrusted(pid)) return;
    const full_endpoint_descr caller(endpoint_descr::FromConnectionString(connection_string ? connection_string : L""),
                                     0);
    // Wanted for its effect alone: the context back to the caller then exists, and the returned
    // value is dropped.
    endpoint->GetOrCreateCallContext(caller);
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "ConnectBack failed.");
  }
}

void probe_endpoint(handle_t binding) {
  const RoutineScope scope;
  // Only a probe this process sent to itself counts; one from another process id is ignored
  // without an answer.
  if (!ModuleRunning() || caller_pid() != GetCurrentProcessId()) return;
  const full_endpoint_descr described = DescribeCallBinding(binding);
  if (!described.endpoint_name.empty()) GetModule().AddServedName(described.endpoint_name);
}

// Completes the call even when the module is closed and nothing was delivered, since otherwise the
// client's asynchronous call would stay open.
void send_ad_hoc_event(PRPC_ASYNC_STATE state, handle_t binding, const wire::event_arguments& a) {
  const RoutineScope scope;
  if (ModuleRunning()) DeliverAdHocEvent(DescribeCallBinding(binding), a);
  revert(a.path);
  // The procedure declares no result: whatever the delivery answered, the caller learns only that the call
  // completed.
  complete(state, 0);
}

// Gives the V1, V3 and V5 tables the same pair for opening and closing secure contexts.
wire::CommonEpv common() { return {&create_secure_context, &close_secure_context}; }

// Entries are matched by position, so their order must follow the wire structure. The lambdas pack
// the loose parameters into the argument structures, again by position: char** out_type and
// error_type could be swapped without a compile error.
wire::EventRoutingRpcV1_epv g_v1 = {
    common(), &confirm_secure_context,
    [](void* c, const char* path, const char* type, const unsigned char* bytes, std::uint32_t count,
       const unsigned char* parameters, std::uint32_t parameter_count) {
      return send_event(c, {path, type, bytes, count, parameters, parameter_count});
    },
    [](void* c, const char* path, const char* type, const unsigned char* bytes, std::uint32_t count, char** out_type,
       unsigned char** out_bytes, std::uint32_t* out_count, char** error_type, unsigned char** error_bytes,
       std::uint32_t* error_count, const unsigned char* parameters, std::uint32_t parameter_count) {
      return send_request(c, {path, type, bytes, count, out_type, out_bytes, out_count, error_type, error_bytes,
                              error_count, parameters, parameter_count});
    },
    &ask_for_resending};

wire::DriftonRoutingRpcV3_epv g_v3 = {common(), &send_drifton};

// Asynchronous only on the wire: the routine runs to its end on this thread, and its status then
// becomes the reply.
wire::EventRoutingRpcV5_epv g_v5 = {
    common(),
    [](PRPC_ASYNC_STATE s, void* c, const wire::event_arguments& a) { complete(s, send_event(c, a)); },
    [](PRPC_ASYNC_STATE s, void* c, const wire::request_arguments& a) { complete(s, send_request(c, a)); },
    [](PRPC_ASYNC_STATE s, void* c, const wire::drifton_arguments& a) { complete(s, send_drifton(c, a)); },
    // Served by no endpoint: without a secure context neither the trust check nor the masks would apply.
    [](PRPC_ASYNC_STATE s, handle_t, const wire::request_arguments& a) {
      empty_request(a);
      complete(s, k_status_not_implemented);
    },
    [](PRPC_ASYNC_STATE s, handle_t, const wire::drifton_arguments& a) {
      empty_drifton(a);
      complete(s, k_status_not_implemented);
    }};

// Control and ad-hoc calls identify their endpoint by the binding, so these two tables carry no
// context procedures.
wire::EventRoutingRpcControl_epv g_control = {&connect_back, &probe_endpoint};
wire::AdHocEventRpc_epv g_ad_hoc = {&send_ad_hoc_event};

// The runtime passes the orphaned handle by value, while the close clears it through a pointer;
// the local copy takes that null.
void run_down(void* context) {
  void* value = context;
  close_secure_context(&value);
}

}  // namespace

void InstallServerRoutines() {
  static std::once_flag once;
  // Concurrent first callers wait here until all the tables and the run-down are set; later calls
  // change nothing.
  std::call_once(once, [] {
    wire::EventRoutingRpcV1_server.DefaultManagerEpv = &g_v1;
    wire::DriftonRoutingRpcV3_server.DefaultManagerEpv = &g_v3;
    wire::EventRoutingRpcV5_server.DefaultManagerEpv = &g_v5;
    wire::EventRoutingRpcControl_server.DefaultManagerEpv = &g_control;
    wire::AdHocEventRpc_server.DefaultManagerEpv = &g_ad_hoc;
    wire::SetSecureContextRundown(&run_down);
  });
}

}  // namespace plx::event_routing::rpc::impl
