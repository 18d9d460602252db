#include "routing/rpc/wire/call_guards.h"

#include "base/log/front_end.h"
#include "platform/base/errors.h"

namespace plx::event_routing::rpc {

namespace {

constexpr const char* k_source = "7E0F0233";

// True when `body` returned; otherwise the exception code is the thread's last error.
bool guarded(const std::function<void()>& body) {
  const unsigned long code = platform::rpc_try_except(body);
  if (code == 0) return true;
  SetLastError(static_cast<DWORD>(code));
  return false;
}

}  // namespace

rpc_call_failed::rpc_call_failed(const std::string& function, int code)
    : exceptions::error(exceptions::error_formatted, code, "Rpc call failed in {} function.", function) {}

void RaiseRpcCallFailed(const char* name, unsigned long code) {
  log::Info(log::LogSite("event_r_rpc", k_source, __LINE__), "{}: RPC call failed with code {}", name, code);
  SetLastError(static_cast<DWORD>(code));
  throw rpc_call_failed(name, static_cast<int>(code));
}

std::int32_t CallRoutingSafe(const char* name, const std::function<std::int32_t()>& call) {
  std::int32_t result = 0;
  const unsigned long code = platform::rpc_try_except([&] { result = call(); });
  if (code == 0) return result;
  RaiseRpcCallFailed(name, code);
}

namespace wire {

std::int32_t GuardedAskForResending(SecureContextHandle context, const std::string& mask,
                                    const std::wstring& connection_string, std::int32_t session) {
  std::int32_t status = 0;
  if (!guarded([&] { status = AskForResending(context, mask.c_str(), connection_string.c_str(), 0, session); })) {
    return static_cast<std::int32_t>(0x80004005);
  }
  return status;
}

}  // namespace wire
}  // namespace plx::event_routing::rpc
