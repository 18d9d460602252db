// The guarded client calls of the secure-context handshake: the request for a context, the server's
// confirmation call-back, the request to connect back, the close of a context and the probe of an endpoint.
// Each is an asynchronous call waited for without a
// bound (the handshake has none) and cancelled abortively when the module's close ends the routine that makes
// it, so that a peer that never answers holds no close. A failure, a cancel included, sets the thread's last
// error to its code (RPC_S_CALL_CANCELLED for a cancel) and gives the call's failure value; nothing is logged.
//
// Threading: any thread; the calls block until the peer answers or the call is cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "routing/rpc/wire/interfaces.h"

namespace plx::event_routing::rpc::impl {

// The new context handle, null when refused or failed.
wire::SecureContextHandle GuardedCreateSecureContext(const RPC_CLIENT_INTERFACE& interface_spec, handle_t binding,
                                                     const std::wstring& connection_string, std::int32_t cookie);
// False on failure.
bool GuardedCallConfirmSecureContext(handle_t binding, std::int32_t cookie);
void GuardedConnectBack(handle_t binding, const std::wstring& connection_string);
// True when the server closed the context (`*context` is then null); on failure the handle stays as it was.
bool GuardedCloseSecureContext(const RPC_CLIENT_INTERFACE& interface_spec, wire::SecureContextHandle* context);
// True when the endpoint answered.
bool GuardedProbeEndpoint(handle_t binding);

}  // namespace plx::event_routing::rpc::impl
