// The account that a local-RPC client requires of its server: the suite's services run as LocalSystem, and a
// client binding that asks mutual authentication of that account reaches only a server process running as
// LocalSystem. A process of another account that takes an endpoint's name while the service is down then
// receives no call: the call fails with RPC_S_SEC_PKG_ERROR (1825) before anything is sent.
//
// Thread safety: any thread; the binding must not be in use by another thread while it is changed.
#pragma once

#include "platform/rpc/rpc.h"

namespace plx::systools {

// Sets the binding's authentication to packet privacy with mutual authentication of LocalSystem's SID
// (RPC_SECURITY_QOS_V3, static identity tracking, identification only); the status of the step that failed
// (a Win32 error when LocalSystem's SID could not be made), RPC_S_OK on success.
RPC_STATUS RequireLocalSystemServer(RPC_BINDING_HANDLE binding);

}  // namespace plx::systools
