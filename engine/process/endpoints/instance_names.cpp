#include "engine/process/endpoints/instance_names.h"

#include <string>

#include "products/identity/this_product.h"
#include "settings/product/convert/endpoint_names.h"

namespace plx::mervik {

namespace {

using event_routing::rpc::endpoint_descr;

struct InstanceNames {
  const wchar_t* second;
  const wchar_t* third;
  std::int32_t kind;
  const wchar_t* legacy_main;
  const wchar_t* legacy_second;
};

constexpr InstanceNames kService{L"Px", L"Service", event_routing::rpc::endpoint_kind_global,
                                 L"DoradService-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
                                 L"XalService-CA9FD535-7634-4027-92BB-27FA119FC847"};
constexpr InstanceNames kToolService{L"Tool", L"Service", event_routing::rpc::endpoint_kind_global,
                                     L"DoradToolService-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
                                     L"XalToolService-CA9FD535-7634-4027-92BB-27FA119FC847"};
constexpr InstanceNames kUi{L"Px", L"UI", event_routing::rpc::endpoint_kind_per_session,
                            L"DoradUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
                            L"XalUI-CA9FD535-7634-4027-92BB-27FA119FC847"};

endpoint_descr Resolve(event_routing::rpc::IModule& transport, const InstanceNames& names, std::uint32_t session) {
  const branding::ThisProductInfo& product = branding::GetThisProduct();
  const endpoint_descr current =
      projects::dorad::settings_convert::MakeInstanceEndpoint(names.kind, names.second, names.third);
  if (transport.IsEndpointRunning(current, session)) return current;
  return {product.brand == branding::Brand::xal ? names.legacy_second : names.legacy_main, names.kind, {}};
}

}  // namespace

endpoint_descr GetServiceInstanceName(event_routing::rpc::IModule& transport) {
  return Resolve(transport, kService, 0);
}

endpoint_descr GetToolServiceInstanceName(event_routing::rpc::IModule& transport) {
  return Resolve(transport, kToolService, 0);
}

endpoint_descr GetUiInstanceName(event_routing::rpc::IModule& transport) {
  return Resolve(transport, kUi, transport.GetSessionId());
}

}  // namespace plx::mervik
