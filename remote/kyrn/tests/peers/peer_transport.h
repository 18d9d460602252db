// The RPC transport of a Kyrn peer process: the module acquired and initialised with the peer's primary
// endpoint, and the session choice of its resend rules (every message to session 0).
//
// Threading: the peer's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "routing/rpc/rpc_module.h"

namespace plx::kyrn::testing {

inline std::shared_ptr<event_routing::rpc::IModule> start_peer_transport(
    const event_routing::rpc::endpoint_descr& primary) {
  std::shared_ptr<event_routing::rpc::IModule> transport = event_routing::rpc::RpcModuleInterface().Acquire();
  transport->Initialize(
      primary, event_routing::rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
  return transport;
}

inline event_routing::rpc::target_sessions session_zero() {
  return [](event_routing::rpc::notification_type, const std::string&, const event_routing::routing_parameters&) {
    return std::vector<std::uint32_t>{0};
  };
}

}  // namespace plx::kyrn::testing
