#include "tests/support/peers/product_service_requests.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/protocol/records.h"
#include "framework/settings/src/property/settings.h"
#include "routing/client/client.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/rpc_module.h"
#include "settings/product/convert/endpoint_names.h"
#include "settings/product/service/service_records.h"

namespace {

namespace av = plx::projects::settings_av::rpc;
namespace routing = plx::event_routing;

plx::settings::rpc::IPropertyRpcConnector* g_connector = nullptr;
std::shared_ptr<routing::rpc::IModule> g_transport;
std::vector<routing::cookie_ptr> g_handlers;

std::int32_t StoreNumber(plx::settings::StoreType store) { return static_cast<std::int32_t>(store); }

// A typed handler: false (not handled) for an input of another type, else `answer` makes the output.
template <class In, class Out, class Answer>
routing::request_handler handler(Answer answer) {
  return [answer](const std::string& path, const routing::const_data_ptr& input, routing::data_ptr& output,
                  routing::data_ptr&, const routing::routing_parameters& parameters) -> bool {
    const std::optional<In> request = routing::rpc::TypedInput<In>(input);
    if (!request) return false;
    output = routing::rpc::MakeTypedOutput<Out>(path, parameters, answer(*request));
    return true;
  };
}

av::SetPropertyBlobAnswer SetBlob(const av::SetPropertyBlobRequest& in) {
  const auto& [store, location, section, key, blob] = in.places;
  av::SetPropertyBlobAnswer out;
  out.status = static_cast<std::uint32_t>(
      g_connector->WriteBlob(StoreNumber(store), location.c_str(), section.c_str(), key.c_str(), blob));
  return out;
}

av::GetPropertyBlobAnswer GetBlob(const av::GetPropertyBlobRequest& in) {
  const auto& [store, location, section, key, held] = in.places;
  av::Blob blob = held.has_value() ? *held : av::Blob();
  const std::int32_t status =
      g_connector->ReadBlob(StoreNumber(store), location.c_str(), section.c_str(), key.c_str(), &blob);
  av::GetPropertyBlobAnswer out;
  out.status = static_cast<std::uint32_t>(status);
  if (status == 0 || status == 3567) std::get<4>(out.places) = blob;
  return out;
}

av::EnumeratePropertiesAnswer Enumerate(const av::EnumeratePropertiesRequest& in) {
  const auto& [store, location, section, ignored_list] = in.places;
  std::vector<plx::settings::PropertyPath> paths;
  const std::int32_t status =
      g_connector->Enumerate(StoreNumber(store), location.c_str(), section.c_str(), &paths);
  av::EnumeratePropertiesAnswer out;
  out.status = static_cast<std::uint32_t>(status);
  if (status == 0) {
    av::WStringList texts;
    for (const plx::settings::PropertyPath& path : paths) texts.push_back(path.Text());
    std::get<3>(out.places) = texts;
  }
  return out;
}

}  // namespace

bool serve_settings_requests(plx::settings::rpc::IPropertyRpcConnector& connector) {
  g_connector = &connector;
  try {
    plx::settings::EnsureRequestTypeRegistered<av::SetPropertyBlobRequest>();
    plx::settings::EnsureRequestTypeRegistered<av::SetPropertyBlobAnswer>();
    plx::settings::EnsureRequestTypeRegistered<av::GetPropertyBlobRequest>();
    plx::settings::EnsureRequestTypeRegistered<av::GetPropertyBlobAnswer>();
    plx::settings::EnsureRequestTypeRegistered<av::EnumeratePropertiesRequest>();
    plx::settings::EnsureRequestTypeRegistered<av::EnumeratePropertiesAnswer>();
    g_handlers.push_back(routing::RegisterRequestHandler(
        av::k_set_property_blob_request, handler<av::SetPropertyBlobRequest, av::SetPropertyBlobAnswer>(&SetBlob)));
    g_handlers.push_back(routing::RegisterRequestHandler(
        av::k_get_property_blob_request, handler<av::GetPropertyBlobRequest, av::GetPropertyBlobAnswer>(&GetBlob)));
    g_handlers.push_back(routing::RegisterRequestHandler(
        av::k_enumerate_properties_request,
        handler<av::EnumeratePropertiesRequest, av::EnumeratePropertiesAnswer>(&Enumerate)));
    // Any process may ask; the connector's path rules decide what it gets.
    g_transport = routing::rpc::RpcModuleInterface().Acquire();
    g_transport->Initialize(plx::projects::dorad::settings_convert::GetPxServiceEndpoint(),
                            routing::rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
  } catch (const plx::exceptions::detail::base&) {
    return false;
  }
  return true;
}
