// The product settings plug-in's load and unload functions, which the engine registers when its module
// loads (RegisterProductSettingsPlugin) and every settings module of the module calls, and the factories of
// the product's defaults and storage. The load hands out the three factories: the defaults, the product
// service's connector (service/rpc_client.h) and the storage.
//
// Threading: called by the settings module while it is built and destroyed, on that thread.
#pragma once

#include <memory>

#include "settings/config/product_plugin_record.h"
#include "settings/store_paths/product_storage.h"

namespace plx::projects::settings_av {

settings::ProductSettingsPluginFactories* ProductPluginLoad(settings::ProductSettingsPluginFactories* factories);
void ProductPluginUnload();

// A new map of the product's built-in defaults on every call.
std::shared_ptr<settings::ProductDefaults>& CreateDefaults(std::shared_ptr<settings::ProductDefaults>& defaults);
// A new product storage bound to `lite`.
std::unique_ptr<settings::IProductStorage>& CreateStorage(std::unique_ptr<settings::IProductStorage>& storage,
                                                         settings_lite::SettingsLite* lite);

}  // namespace plx::projects::settings_av
