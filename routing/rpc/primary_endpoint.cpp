// The process's primary endpoint through the transport module. In a file of its own: it reaches the module's
// create function, which each program chooses (the transport or its test double), so only the programs that
// ask for the primary endpoint need one.
#include "routing/cross_product/full_paths.h"
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() {
  std::shared_ptr<IRpcEndpoint> primary = RpcModuleInterface().Acquire()->GetPrimaryEndpoint();
  if (!primary) throw primary_endpoint_not_initialized();
  return primary;
}

}  // namespace plx::event_routing::rpc
