// Temporary: replaced by the parallel branches.
// The generic request sender and the primary endpoint of the event-routing transport: the request fails and
// the primary endpoint is the transport module's, so that the GUI's requests to the product's UI answer false.
#include "framework/exceptions/exceptions.h"
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

bool SendGenericRequest(const std::shared_ptr<IRpcEndpoint>&, const endpoint_descr&, std::uint32_t, const std::string&,
                        const Json::Value&, Json::Value&, Json::Value&, const routing_parameters&) {
  return false;
}

std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() {
  std::shared_ptr<IRpcEndpoint> endpoint = RpcModuleInterface().Acquire()->GetPrimaryEndpoint();
  if (!endpoint) throw exceptions::error("The primary endpoint is not initialised.");
  return endpoint;
}

}  // namespace plx::event_routing::rpc
