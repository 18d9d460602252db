#include "routing/rpc/impl/calls/handshake_calls.h"

#include "platform/base/errors.h"
#include "routing/rpc/impl/calls/waited_calls.h"

namespace plx::event_routing::rpc::impl {

namespace {

// True when the call completed; otherwise its code is the thread's last error.
bool waited(const std::function<void(PRPC_ASYNC_STATE)>& start) {
  const waited_end end = WaitForCall(start, threading::infinite, nullptr, nullptr);
  if (end.succeeded()) return true;
  SetLastError(static_cast<DWORD>(end.failure()));
  return false;
}

}  // namespace

wire::SecureContextHandle GuardedCreateSecureContext(const RPC_CLIENT_INTERFACE& spec, handle_t binding,
                                                     const std::wstring& connection_string, std::int32_t cookie) {
  platform::rpc::context_wire handle;
  if (!waited([&](PRPC_ASYNC_STATE s) {
        wire::CreateSecureContext(s, spec, binding, connection_string.c_str(), cookie, &handle);
      })) {
    return nullptr;
  }
  wire::SecureContextHandle context = nullptr;
  const unsigned long code = platform::rpc_try_except([&] { context = platform::rpc::take_context(binding, handle); });
  if (code != 0) SetLastError(static_cast<DWORD>(code));
  return context;
}

bool GuardedCallConfirmSecureContext(handle_t binding, std::int32_t cookie) {
  return waited([&](PRPC_ASYNC_STATE s) { wire::CallConfirmSecureContext(s, binding, cookie); });
}

void GuardedConnectBack(handle_t binding, const std::wstring& connection_string) {
  waited([&](PRPC_ASYNC_STATE s) { wire::ConnectBack(s, binding, connection_string.c_str()); });
}

bool GuardedCloseSecureContext(const RPC_CLIENT_INTERFACE& spec, wire::SecureContextHandle* context) {
  platform::rpc::context_wire handle;
  if (!waited([&](PRPC_ASYNC_STATE s) { wire::CloseSecureContext(s, spec, *context, &handle); })) return false;
  const unsigned long code = platform::rpc_try_except([&] { platform::rpc::update_context(context, handle); });
  if (code == 0) return true;
  SetLastError(static_cast<DWORD>(code));
  return false;
}

bool GuardedProbeEndpoint(handle_t binding) {
  return waited([&](PRPC_ASYNC_STATE s) { wire::ProbeEndpoint(s, binding); });
}

}  // namespace plx::event_routing::rpc::impl
