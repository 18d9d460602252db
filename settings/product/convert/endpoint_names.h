// The names by which the settings import reaches the product's services and its sibling products: the
// endpoint descriptors "<short company name><part1><part2>-FCFB76DC-1ABC-4319-A592-4B0CBD461637" (the
// engine's service connectors use the same rule), the suite's own service names of the main brand, and the
// public request paths of the VPN product.
//
// Threading: pure functions of the running product's identity.
#pragma once

#include <cstdint>
#include <string>

#include "products/identity/brands.h"
#include "routing/rpc/endpoint_descr.h"

namespace plx::projects::dorad::settings_convert {

using event_routing::rpc::endpoint_descr;

endpoint_descr MakeInstanceEndpoint(std::int32_t kind, const std::wstring& part1, const std::wstring& part2);
// The main brand's suite names its services itself (`one_service_name`); other brands by the instance rule.
endpoint_descr MakeSuiteServiceEndpoint(const std::wstring& one_service_name, const std::wstring& suite_part);
endpoint_descr GetPxServiceEndpoint();
endpoint_descr GetPxUiEndpoint();
endpoint_descr GetGravikEndpoint();

// "DoradVantrel", "XalSkelvo", "BrennaZeqProVPN" for brands 1 to 3, else "VPN".
std::string GetVpnProductName(branding::Brand brand);
std::string MakePublicRequestPath(const std::string& product, const std::string& method);
std::string GetVpnRequestPath(const std::string& method, branding::Brand brand);

}  // namespace plx::projects::dorad::settings_convert
