// The product's built-in defaults: the default of every product setting that the settings framework does
// not define itself, as a map from full property path text to value. A few entries depend on the running
// product's brand, on whether it is the main brand's suite, on the installed edition (legacy product id) and
// on the Windows version; the rest are the rows of product_defaults.inc.
//
// Threading: any thread; each call builds a new map and keeps nothing.
#pragma once

#include <memory>

#include "settings/config/product_plugin_record.h"

namespace plx::projects::settings_av {

// A new map on every call. The suite test's exceptions::fatal (no legacy product for the running product)
// propagates and no map is returned.
std::shared_ptr<settings::ProductDefaults> FillProductDefaults();

}  // namespace plx::projects::settings_av
