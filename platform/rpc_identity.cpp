// Who called: the caller's process from the socket (SO_PEERCRED), checked against the machine's process
// table with its start time, and impersonation of that process's identity on the serving thread.
#include <optional>

#include "platform/detail/kernel_region.h"
#include "platform/detail/process_object.h"
#include "platform/detail/rpc_runtime.h"
#include "platform/detail/security_token.h"
#include "platform/handles.h"
#include "platform/security.h"

using namespace plx::platform::detail;

namespace {

// The identity of the call's process while it is the one that connected; nullopt once it ended.
std::optional<token_identity> caller_identity(rpc::server_call& call) {
  const rpc::server_connection& c = *call.connection;
  if (c.peer_pid <= 0 || !process_alive(c.peer_pid, c.peer_start)) return std::nullopt;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* entry = find_entry(lock.region(), c.peer_pid, c.peer_start);
  if (!entry || entry->state != process_state::running) return std::nullopt;
  return process_identity_token(*entry);
}

}  // namespace

RPC_STATUS WINAPI I_RpcBindingInqLocalClientPID(RPC_BINDING_HANDLE binding, ULONG* pid) {
  if (!pid) return RPC_S_INVALID_ARG;
  rpc::server_call* call = rpc::call_of(binding);
  if (!call) return binding ? RPC_S_INVALID_BINDING : RPC_S_NO_CALL_ACTIVE;
  if (!caller_identity(*call)) {
    *pid = 0;
    return RPC_S_NO_CONTEXT_AVAILABLE;
  }
  *pid = static_cast<ULONG>(call->connection->peer_pid);
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcImpersonateClient(RPC_BINDING_HANDLE binding) {
  rpc::server_call* call = rpc::call_of(binding);
  if (!call) return binding ? RPC_S_INVALID_BINDING : RPC_S_NO_CALL_ACTIVE;
  const auto who = caller_identity(*call);
  if (!who) return RPC_S_NO_CONTEXT_AVAILABLE;
  HANDLE token = open_token_handle(make_token(*who, TokenImpersonation, SecurityImpersonation), TOKEN_ALL_ACCESS);
  if (!token) return RPC_S_OUT_OF_MEMORY;
  const BOOL set = SetThreadToken(nullptr, token);
  CloseHandle(token);
  return set ? RPC_S_OK : RPC_S_NO_CONTEXT_AVAILABLE;
}

RPC_STATUS WINAPI RpcRevertToSelf() {
  if (!rpc::current_call()) return RPC_S_NO_CALL_ACTIVE;
  RevertToSelf();
  return RPC_S_OK;
}
