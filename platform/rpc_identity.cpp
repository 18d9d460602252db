// Who called: the caller's process from the socket (SO_PEERCRED), checked against the machine's process
// table with its start time, and impersonation of that process's identity on the serving thread.
#include <memory>

#include "platform/detail/kernel_region.h"
#include "platform/detail/process_object.h"
#include "platform/detail/rpc_runtime.h"
#include "platform/detail/security_token.h"
#include "platform/handles.h"
#include "platform/security.h"

using namespace plx::platform::detail;

namespace {

// The identity of the process that connected while it runs; null once it ended.
std::shared_ptr<const token_identity> look_up_caller(const rpc::server_connection& c) {
  if (!c.peer_running()) return nullptr;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* entry = find_entry(lock.region(), c.peer_pid, c.peer_start);
  if (!entry || entry->state != process_state::running) return nullptr;
  return std::make_shared<const token_identity>(process_identity_token(*entry));
}

// The caller's identity, looked up once per call: the server routines ask for it several times.
const token_identity* caller_identity(rpc::server_call& call) {
  if (!call.caller_known) {
    call.caller = look_up_caller(*call.connection);
    call.caller_known = true;
  }
  return call.caller.get();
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
  const token_identity* who = caller_identity(*call);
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
