#include "settings/product/product_plugin_load.h"

namespace plx::projects::settings_av {

void ProductPluginLoad(settings::ProductSettingsPluginFactories*) {}

}  // namespace plx::projects::settings_av
