#include "settings/product/convert/endpoint_names.h"

#include "products/identity/this_product.h"

namespace plx::projects::dorad::settings_convert {

endpoint_descr MakeInstanceEndpoint(std::int32_t kind, const std::wstring& part1, const std::wstring& part2) {
  return {branding::GetThisProduct().short_company_name + part1 + part2 + L"-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
          kind,
          {}};
}

endpoint_descr MakeSuiteServiceEndpoint(const std::wstring& one_service_name, const std::wstring& suite_part) {
  if (branding::GetThisBrand() == branding::Brand::dorad) {
    return {one_service_name, event_routing::rpc::endpoint_kind_global, {}};
  }
  return MakeInstanceEndpoint(event_routing::rpc::endpoint_kind_global, suite_part, L"Service");
}

endpoint_descr GetPxServiceEndpoint() {
  return MakeInstanceEndpoint(event_routing::rpc::endpoint_kind_global, L"Px", L"Service");
}

endpoint_descr GetPxUiEndpoint() {
  return MakeInstanceEndpoint(event_routing::rpc::endpoint_kind_per_session, L"Px", L"UI");
}

endpoint_descr GetGravikEndpoint() { return MakeSuiteServiceEndpoint(L"GravikOneSvc", L"SuiteGravik"); }

std::string GetVpnProductName(branding::Brand brand) {
  switch (brand) {
    case branding::Brand::dorad:
      return "DoradVantrel";
    case branding::Brand::xal:
      return "XalSkelvo";
    case branding::Brand::brenna:
      return "BrennaZeqProVPN";
    default:
      return "VPN";
  }
}

std::string MakePublicRequestPath(const std::string& product, const std::string& method) {
  return "public." + product + "." + method;
}

std::string GetVpnRequestPath(const std::string& method, branding::Brand brand) {
  return MakePublicRequestPath(GetVpnProductName(brand), method);
}

}  // namespace plx::projects::dorad::settings_convert
