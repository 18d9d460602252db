#include "routing/rpc/data/sender_info.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/rpc/rpc.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "routing/rpc/data/transport_utilities.h"

namespace plx::event_routing::rpc {

namespace {

constexpr const char* k_source = "7E0F0203";

routing_parameter_value number(std::uint32_t value) { return {static_cast<std::int64_t>(value), {}}; }

std::uint32_t caller_pid() {
  ULONG pid = 0;
  I_RpcBindingInqLocalClientPID(nullptr, &pid);
  return pid;
}

std::uint32_t session_of(std::uint32_t pid) {
  DWORD session = 0xFFFFFFFF;
  if (!ProcessIdToSessionId(pid, &session)) session = 0xFFFFFFFF;
  return session;
}

// Reverts an impersonation in progress when the scope ends.
struct revert_guard {
  ~revert_guard() { RpcRevertToSelf(); }
};

}  // namespace

void AddSenderProcessInfo(routing_parameters& parameters, std::shared_ptr<tasklib::keep_registered>& cookie) {
  // A token number from the sender names no handle of this process.
  EraseImpersonationToken(parameters);
  const std::uint32_t pid = caller_pid();
  HANDLE token = nullptr;
  bool impersonated = false;
  {
    impersonated = RpcImpersonateClient(nullptr) == RPC_S_OK;
    const revert_guard revert;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &token)) {
      token = nullptr;
      log::Warning(log::LogSite("event_r_rpc", k_source, __LINE__),
                   "plx::event_routing::rpc::RpcImpersonationToken Cannot get impersonation token");
    }
  }
  // The caller's token carries its process's session: the process records are read only without one.
  DWORD session = 0xFFFFFFFF;
  DWORD size = 0;
  if (!impersonated || !token || !GetTokenInformation(token, TokenSessionId, &session, sizeof(session), &size)) {
    session = session_of(pid);
  }
  parameters["rpc_sender_process"] = number(pid);
  parameters["rpc_sender_session"] = number(session);
  parameters.try_emplace("rpc_original_sender_process", number(pid));
  parameters.try_emplace("rpc_original_sender_session", number(session));
  if (token) parameters["rpc_impersonation_token"] = {static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(token)), {}};
  cookie = tasklib::make_reg_cookie([token] {
    if (token) CloseHandle(token);
  });
}

ImpersonateSender::ImpersonateSender(const routing_parameters& parameters) {
  const auto it = parameters.find("rpc_impersonation_token");
  if (it == parameters.end() || it->second.numValue == 0) return;
  if (SetThreadToken(nullptr, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(it->second.numValue)))) {
    impersonating_ = true;
  } else {
    const DWORD error = GetLastError();
    log::Error(log::LogSite("event_r_rpc", k_source, __LINE__),
               "plx::event_routing::rpc::ImpersonateSender::ImpersonateSender SetThreadToken failed with error {}",
               error);
    // Handling the message with this process's own rights would act for the sender with more than it has.
    throw exceptions::error(exceptions::error_formatted, ERROR_ACCESS_DENIED,
                            "SetThreadToken failed with error {}", error);
  }
}

ImpersonateSender::~ImpersonateSender() {
  if (impersonating_) RevertToSelf();
}

}  // namespace plx::event_routing::rpc
