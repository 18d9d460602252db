#include "framework/engine_forwarders/event_forwarders.h"

#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

std::shared_ptr<IRpcEndpoint> FindEndpoint(const endpoint_descr& description) {
  return RpcModuleInterface().Acquire()->GetEndpoint(description);
}

void SendEventToEndpoint(const std::shared_ptr<IRpcEndpoint>& sender, const endpoint_descr& receiver,
                         const std::string& event_name, const Json::Value& data,
                         const routing_parameters& parameters) {
  GenericEventSender(sender, receiver).Send(event_name, data, parameters);
}

}  // namespace plx::event_routing::rpc
