// The product settings plug-in's load function, which the settings module calls when it loads the plug-in:
// it fills the factories of the record it is given (defaults builder, server connector, product storage).
// The plug-in is not part of this build yet, so it fills none of them and the module runs without product
// defaults, connector or storage.
//
// Threading: called by the settings module while it loads, on that thread.
#pragma once

#include "settings/config/product_plugin_record.h"

namespace plx::projects::settings_av {

void ProductPluginLoad(settings::ProductSettingsPluginFactories* factories);

}  // namespace plx::projects::settings_av
