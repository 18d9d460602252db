/*
 * Fills the engine's factory table with this product's three functions, through which the engine
 * later makes the defaults, the service connector and the storage. Nothing is created at load
 * time, and each factory replaces what its reference holds and returns that same reference.
 */
#include "settings/product/product_plugin_load.h"

#include "settings/product/defaults/product_defaults.h"
#include "settings/product/service/rpc_client.h"
#include "settings/product/storage/storage.h"

namespace plx::projects::settings_av {

settings::ProductSettingsPluginFactories* ProductPluginLoad(settings::ProductSettingsPluginFactories* factories) {
  factories->create_defaults = &CreateDefaults;
  factories->create_server_connector = &rpc::CreateRpcClient;
  factories->create_product_storage = &CreateStorage;
  return factories;
}

// Nothing to undo: the load keeps no state of its own.
void ProductPluginUnload() {}

std::shared_ptr<settings::ProductDefaults>& CreateDefaults(std::shared_ptr<settings::ProductDefaults>& defaults) {
  defaults = FillProductDefaults();
  return defaults;
}

// `lite` is dereferenced at once, so it must not be null.
std::unique_ptr<settings::IProductStorage>& CreateStorage(std::unique_ptr<settings::IProductStorage>& storage,
                                                         settings_lite::SettingsLite* lite) {
  storage = std::make_unique<Storage>(*lite);
  return storage;
}

}  // namespace plx::projects::settings_av
