#include "framework/engine_forwarders/event_forwarders.h"

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json_data.h"
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

std::shared_ptr<IRpcEndpoint> FindEndpoint(const endpoint_descr& description) {
  return RpcModuleInterface().Acquire()->GetEndpoint(description);
}

void SendEventToEndpoint(const std::shared_ptr<IRpcEndpoint>& sender, const endpoint_descr& receiver,
                         const std::string& event_name, const Json::Value& data,
                         const routing_parameters& parameters) {
  const GenericEventSender event_sender(sender, receiver);
  std::shared_ptr<serialization::IDataHolder> holder;
  Json::Value* value = serialization::CreateJsonData(holder);
  // Only a serialization module without the built-in "json" type could make this fail.
  if (!value) throw exceptions::error(-1, "plx::event_routing::rpc::SendEventToEndpoint: Cannot create json data.");
  *value = data;
  event_sender.endpoint().BroadcastEvent(event_sender.target(), event_sender.session(), event_name, holder,
                                         parameters);
}

}  // namespace plx::event_routing::rpc
