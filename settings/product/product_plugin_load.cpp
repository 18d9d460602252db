#include "settings/product/product_plugin_load.h"

#include "settings/product/defaults/product_defaults.h"
#include "settings/product/storage/storage.h"

namespace plx::projects::settings_av {

// The engine's runs do not follow the product's storage and defaults yet (their settings INI files, the
// update channel of the defaults): until they do, the load hands out neither factory.
settings::ProductSettingsPluginFactories* ProductPluginLoad(settings::ProductSettingsPluginFactories* factories) {
  return factories;
}

void ProductPluginUnload() {}

std::shared_ptr<settings::ProductDefaults>& CreateDefaults(std::shared_ptr<settings::ProductDefaults>& defaults) {
  defaults = FillProductDefaults();
  return defaults;
}

std::unique_ptr<settings::IProductStorage>& CreateStorage(std::unique_ptr<settings::IProductStorage>& storage,
                                                         settings_lite::SettingsLite* lite) {
  storage = std::make_unique<Storage>(*lite);
  return storage;
}

}  // namespace plx::projects::settings_av
