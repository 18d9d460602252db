// The sibling products' settings of a settings archive (the "External" category): each file is handed by
// its path to the product it belongs to, the VPN product by a request on the event bus, the tune-up and the
// driver-update products by "app.Settings.Import" at their RPC endpoints, and then deleted from the staging
// folder. A file of a product that this installation does not hold stays where it is (the import then takes
// it as an own settings file). A failed handing over (not delivered, an error answer, a malformed one) is
// logged as "Failed to import external settings" and never ends the import.
//
// Threading: the caller's thread; each send blocks until it is answered or fails.
#pragma once

#include <functional>
#include <string>

#include <json/json.h>

#include "routing/routing_parameters.h"
#include "settings/product/convert/categories.h"
#include "settings/product/convert/endpoint_names.h"

namespace plx::projects::dorad::settings_convert {

// Sends one request (JSON) and fills the answer's and the error's JSON (null when none); true when delivered.
using ExternalSender = std::function<bool(const Json::Value& request, Json::Value& response, Json::Value& error)>;

void ApplyExternalSettings(const ConfigInfos& configs, const std::wstring& staging_folder);
// Sends {"filepath": <UTF-8 of path>}; every framework failure is logged, none thrown.
void ImportExternalSettingsFile(const std::wstring& path, ExternalSender sender);
// Through the process's primary RPC endpoint, session 0.
bool SendRequestToEndpoint(const endpoint_descr& endpoint, const std::string& path, const Json::Value& request,
                           Json::Value& response, Json::Value& error,
                           const event_routing::routing_parameters& parameters);

}  // namespace plx::projects::dorad::settings_convert
