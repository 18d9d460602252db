// Temporary: replaced by the parallel branches.
// The generic request sender of the event-routing transport: every request fails, so that the GUI's requests
// to the product's UI answer false.
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

bool SendGenericRequest(const std::shared_ptr<IRpcEndpoint>&, const endpoint_descr&, std::uint32_t, const std::string&,
                        const Json::Value&, Json::Value&, Json::Value&, const routing_parameters&) {
  return false;
}

}  // namespace plx::event_routing::rpc
