// Who called: the caller's process from the socket (SO_PEERCRED), checked against the machine's process
// table with its start time, and impersonation of that process's identity on the serving thread.
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/process_object.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/security/detail/security_token.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/security/security.h"

using namespace plx::platform::detail;

namespace {

// Counts the machines attached: an identity made from an earlier machine's profile is not reused.
std::atomic<std::uint64_t> g_machine{1};
const bool k_registered = [] {
  plx::platform::register_detach_hook([] { g_machine.fetch_add(1); });
  return true;
}();

// What of a process record its token identity is made from (with the profile of the machine).
rpc::server_connection::identity_memo::token_fields token_of(const shared_process& entry) {
  rpc::server_connection::identity_memo::token_fields fields{};
  static_assert(sizeof(fields) == sizeof(entry.token_kind) + sizeof(entry.token_flags) + sizeof(entry.session_id) +
                                      sizeof(entry.token_user));
  std::uint8_t* at = fields.data();
  const auto put = [&at](const void* what, std::size_t size) {
    std::memcpy(at, what, size);
    at += size;
  };
  put(&entry.token_kind, sizeof(entry.token_kind));
  put(&entry.token_flags, sizeof(entry.token_flags));
  put(&entry.session_id, sizeof(entry.session_id));
  put(entry.token_user, sizeof(entry.token_user));
  return fields;
}

// The identity of the process that connected while it runs; null once it ended. Made once per connection
// while the record's token fields and the machine stay the same, so every call still sees a changed token.
std::shared_ptr<const token_identity> look_up_caller(rpc::server_connection& c) {
  (void)k_registered;
  if (!c.peer_running()) return nullptr;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* entry = find_entry(lock.region(), c.peer_pid, c.peer_start);
  if (!entry || entry->state != process_state::running) return nullptr;
  const std::uint64_t machine = g_machine.load();
  const auto token = token_of(*entry);
  {
    std::lock_guard<std::mutex> guard(c.identity_lock);
    if (c.memo.identity && c.memo.machine == machine && c.memo.token == token) return c.memo.identity;
  }
  auto identity = std::make_shared<const token_identity>(process_identity_token(*entry));
  std::lock_guard<std::mutex> guard(c.identity_lock);
  c.memo = {machine, token, identity};
  return identity;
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

bool rpc::served_as(int fd, const std::vector<BYTE>& sid) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return false;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* entry = find_process(lock.region(), peer.pid);
  if (!entry || entry->state != process_state::running) return false;
  return process_identity_token(*entry).user == sid;
}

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
