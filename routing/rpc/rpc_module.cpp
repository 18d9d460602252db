/*
 * Holds the error for a module asked for after its destruction, and a shortcut that creates an
 * endpoint with fixed settings through the module.
 */
#include "routing/rpc/rpc_module.h"

#include <utility>

#include "framework/exceptions/exceptions.h"

namespace plx::event_routing::rpc {

void IModule::on_missing_instance() {
  throw exceptions::error(-1, "event_routing_rpc: Module has been already destroyed.");
}

}  // namespace plx::event_routing::rpc

namespace plx::event_routing {

std::shared_ptr<rpc::IRpcEndpoint> CreateRpcEndpoint(const rpc::endpoint_descr& description,
                                                     rpc::trust_predicate trust, rpc::session_filter filter) {
  constexpr std::int32_t k_public_trust_level = -1000;
  // Acquire creates the module if need be but does not initialise it. The predicate and the filter
  // are moved on, an empty filter leaving the module's in force.
  return rpc::RpcModuleInterface().Acquire()->CreateEndpoint(description, rpc::RpcEndpointFlags::none,
                                                             k_public_trust_level, 0, std::move(trust),
                                                             std::move(filter));
}

}  // namespace plx::event_routing
