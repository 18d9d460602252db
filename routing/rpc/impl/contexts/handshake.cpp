// Both halves of the secure-context handshake. The client asks the server for a context with a cookie of
// its own; the server judges the caller's process, calls the client's endpoint back with the cookie and
// issues the handle; the client then judges the process that called back and keeps or closes the handle.
// Neither half takes a third process's word: the server calls back only an endpoint its caller's process
// serves, and the client takes the confirmation only from the process serving the endpoint it called, so
// that a server cannot pass a cookie on to a process the client trusts.
#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/wire/call_guards.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0211";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// Frees a binding when the scope ends.
struct binding_guard {
  RPC_BINDING_HANDLE handle;
  ~binding_guard() {
    if (handle) RpcBindingFree(&handle);
  }
};

// The process serving the binding's endpoint; 0 when it is unknown.
std::uint32_t ServingProcess(RPC_BINDING_HANDLE binding) {
  ULONG pid = 0;
  return I_RpcBindingInqServerPID(binding, &pid) == RPC_S_OK ? pid : 0;
}

}  // namespace

wire::SecureContextHandle RpcEndpoint::CreateCallContext1(const full_endpoint_descr& server) {
  return CreateCallContext(wire::EventRoutingRpcV1_client, "CreateCallContext1", server, true);
}

wire::SecureContextHandle RpcEndpoint::CreateCallContext3(const full_endpoint_descr& server) {
  return CreateCallContext(wire::DriftonRoutingRpcV3_client, "CreateCallContext3", server, false);
}

wire::SecureContextHandle RpcEndpoint::CreateCallContext5(const full_endpoint_descr& server) {
  return CreateCallContext(wire::EventRoutingRpcV5_client, "CreateCallContext5", server, false);
}

wire::SecureContextHandle RpcEndpoint::CreateCallContext(const RPC_CLIENT_INTERFACE& interface_spec,
                                                         const char* name, const full_endpoint_descr& server,
                                                         bool connect_back) {
  // A closed module opens nothing, so that a routine still in flight at the close ends without new calls.
  if (!ModuleRunning()) return nullptr;
  binding_guard binding{CreateBinding(server)};
  if (!binding.handle) return nullptr;
  const std::int32_t cookie = IssueCookie();
  wire::SecureContextHandle handle =
      GuardedCreateSecureContext(interface_spec, binding.handle, full_.connection_string, cookie);
  // The request ends here whatever its outcome: its cookie is no longer outstanding.
  const std::uint32_t server_pid = TakeConfirmedPid(cookie);
  if (!handle) return nullptr;
  log::Debug(site(__LINE__), L"plx::event_routing::rpc::impl::RpcEndpoint::{}({}), cookie={}",
             std::wstring(name, name + std::char_traits<char>::length(name)), server.object_binding, cookie);
  const auto refuse = [&](const wchar_t* why) {
    log::Error(site(__LINE__), L"plx::event_routing::rpc::impl::RpcEndpoint::{}({}): {}",
               std::wstring(name, name + std::char_traits<char>::length(name)), server.object_binding, why);
    CloseSecureContext(interface_spec, handle);
    return nullptr;
  };
  if (server_pid == 0) return refuse(L"ConfirmSecureContext was not called.");
  if (server_pid != ServingProcess(binding.handle)) {
    return refuse(L"ConfirmSecureContext came from another process than the server's.");
  }
  if (!IsProcessTrusted(server_pid)) return refuse(L"Server in not an allowed application.");
  if (connect_back && !GetServerSecureContextManager()->HasClient(server.string_binding)) {
    GuardedConnectBack(binding.handle, full_.connection_string);
  }
  return handle;
}

void* RpcEndpoint::CreateSecureContextCommonImpl(std::uint32_t process_id, const wchar_t* connection_string,
                                                 std::int32_t cookie) {
  log::Debug(site(__LINE__), L"plx::event_routing::rpc::impl::RpcEndpoint::CreateSecureContextCommonImpl({}, '{}', {})",
             process_id, connection_string ? connection_string : L"NULL", cookie);
  if (!IsProcessTrusted(process_id)) {
    log::Info(site(__LINE__), "Process {} is not trusted.", process_id);
    return nullptr;
  }
  if (!connection_string || !*connection_string) {
    log::Info(site(__LINE__), "Client endpoint name is empty.");
    return nullptr;
  }
  const full_endpoint_descr client(endpoint_descr::FromConnectionString(connection_string), 0);
  binding_guard binding{CreateBinding(client)};
  if (!binding.handle) {
    log::Info(site(__LINE__), L"CreateBinding for {} failed.", client.string_binding);
    return nullptr;
  }
  if (ServingProcess(binding.handle) != process_id) {
    log::Info(site(__LINE__), L"Client endpoint {} is not served by the calling process {}.", client.string_binding,
              process_id);
    return nullptr;
  }
  if (!GuardedCallConfirmSecureContext(binding.handle, cookie)) {
    log::Info(site(__LINE__), L"CallConfirmSecureContext for {}, PID={} failed. Error {}", client.string_binding,
              process_id, GetLastError());
  }
  return GetServerSecureContextManager()->AcquireContext(client, process_id);
}

}  // namespace plx::event_routing::rpc::impl
