#include "settings/product/convert/external_settings.h"

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "products/identity/this_product.h"
#include "products/lumic/product_records.h"
#include "routing/client/client.h"
#include "routing/rpc/generic_event_sender.h"
#include "settings/product/convert/import_answer.h"

namespace plx::projects::dorad::settings_convert {

namespace {

log::LogSite site(int line) { return log::LogSite("settingconv", "E7A1C5B2", line); }

constexpr const char* k_import_request = "app.Settings.Import";

bool VpnBelongsToInstallation() {
  const std::wstring& id = branding::GetThisProduct().product_id;
  return mervik::IsVpnSuiteProduct() || lumic::is_vpn_solo_installed(id) || lumic::is_vpnav_pack_installed(id);
}

bool SendToVpn(const Json::Value& request, Json::Value& response, Json::Value& error) {
  return event_routing::SendJsonRequest(GetVpnRequestPath("ImportSettings", branding::GetThisBrand()), request,
                                        response, error, {});
}

ExternalSender EndpointSender(endpoint_descr endpoint) {
  return [endpoint](const Json::Value& request, Json::Value& response, Json::Value& error) {
    return SendRequestToEndpoint(endpoint, k_import_request, request, response, error, {});
  };
}

// Hands the file over and deletes it, whatever the product answered.
void HandOver(const std::wstring& staging_folder, const ConfigInfo& config, ExternalSender sender) {
  std::wstring path = staging_folder;
  files::JoinPath(path, config.location);
  files::JoinPath(path, config.file);
  ImportExternalSettingsFile(path, std::move(sender));
  files::delete_file(path, 1);
}

}  // namespace

void ApplyExternalSettings(const ConfigInfos& configs, const std::wstring& staging_folder) {
  for (const ConfigInfo& config : configs) {
    if (config.file == L"z4_vpn.ini") {
      if (VpnBelongsToInstallation()) HandOver(staging_folder, config, &SendToVpn);
    } else if (config.file == L"z4_cleanup.ini") {
      if (!mervik::IsZoltSuiteProduct()) continue;
      const std::int32_t edition = mervik::GetInstalledEdition();
      const endpoint_descr target = edition == 21 || edition == 22
                                        ? MakeSuiteServiceEndpoint(L"TrimsoOneSvc", L"SuiteTrimso")
                                        : MakeInstanceEndpoint(event_routing::rpc::endpoint_kind_global, L"Trimso",
                                                               L"Service");
      HandOver(staging_folder, config, EndpointSender(target));
    } else if (config.file == L"z4_du.ini") {
      if (mervik::IsZyrdSuiteProduct()) HandOver(staging_folder, config, EndpointSender(GetGravikEndpoint()));
    }
  }
}

void ImportExternalSettingsFile(const std::wstring& path, ExternalSender sender) {
  try {
    Json::Value request(Json::objectValue);
    request["filepath"] = strings::ToUtf8(path);
    Json::Value response;
    Json::Value error;
    if (!sender(request, response, error)) throw exceptions::error(k_import_failed, "Sending request returned false");
    RaiseImportError(error);
  } catch (const exceptions::detail::base& e) {
    log::Error(site(__LINE__), e, "Failed to import external settings");
  }
}

bool SendRequestToEndpoint(const endpoint_descr& endpoint, const std::string& path, const Json::Value& request,
                           Json::Value& response, Json::Value& error,
                           const event_routing::routing_parameters& parameters) {
  event_routing::rpc::GenericRequestSender sender(event_routing::rpc::GetPrimaryEndpoint(), endpoint, 0);
  return sender.Send(path, request, response, error, parameters);
}

}  // namespace plx::projects::dorad::settings_convert
