// The process's primary endpoint through the transport module, and the one-call event sent through it. In a file of its own: it reaches the module's
// create function, which each program chooses (the transport or its test double), so only the programs that
// ask for the primary endpoint need one.
#include "routing/cross_product/full_paths.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "routing/client/errors.h"
#include "routing/rpc/generic_event_sender.h"

namespace plx::event_routing::rpc {

std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() {
  std::shared_ptr<IRpcEndpoint> primary = RpcModuleInterface().Acquire()->GetPrimaryEndpoint();
  if (!primary) throw primary_endpoint_not_initialized();
  return primary;
}

void SendGenericEvent(const std::string& event_path, const std::wstring& text, const routing_parameters& params) {
  const GenericEventSender sender(RpcModuleInterface().Acquire()->GetPrimaryEndpoint(), {});
  const std::shared_ptr<serialization::IDataHolder> holder = serialization::MakeWstringData(text);
  if (!holder) {
    throw data_type_not_registered("Event", event_path, params, serialization::wstring_data_t::registered_name);
  }
  sender.Broadcast(event_path, holder, params);
}

}  // namespace plx::event_routing::rpc
