#include "routing/rpc/impl/contexts/connection_events.h"

#include "framework/serialization/holders/data.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/strings/conversions.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"

namespace plx::event_routing {

namespace {

template <class Holder, class Text>
data_ptr make_text(Text text) {
  data_ptr holder = serialization::BinSerialization()->CreateData(Holder::registered_name);
  auto* data = holder ? serialization::DataAs<Holder>(*holder) : nullptr;
  if (!data) return nullptr;
  data->SetValue(std::move(text));
  return holder;
}

}  // namespace

data_ptr MakeWideStringData(const std::wstring& text) { return make_text<serialization::wstring_data_t>(text); }

void BroadcastWstring(const std::string& path, const std::wstring& text, const routing_parameters& parameters) {
  if (data_ptr data = MakeWideStringData(text)) Broadcast(path, data, parameters);
}

void BroadcastString(const std::string& path, const std::string& text, const routing_parameters& parameters) {
  if (data_ptr data = make_text<serialization::string_data_t>(text)) Broadcast(path, data, parameters);
}

}  // namespace plx::event_routing

namespace plx::event_routing::rpc::impl {

routing_parameters ServerSecureContextManager::MakeConnectionEventParameters(std::uint32_t process_id) {
  routing_parameters parameters = {{"target_session", {-3, ""}}};
  const std::shared_ptr<RpcEndpoint> endpoint = endpoint_.lock();
  if (!endpoint) return parameters;
  parameters["rpc_receiver_endpoint_name"] = {0, strings::ToUtf8(endpoint->GetName())};
  parameters["rpc_receiver_endpoint_id"] = {0, endpoint->GetIdUtf8()};
  parameters["rpc_sender_process"] = {static_cast<std::int64_t>(process_id), ""};
  DWORD session = 0;
  if (ProcessIdToSessionId(process_id, &session)) {
    parameters["rpc_sender_session"] = {static_cast<std::int64_t>(session), ""};
  }
  return parameters;
}

}  // namespace plx::event_routing::rpc::impl
