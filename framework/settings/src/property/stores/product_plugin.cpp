#include "framework/settings/src/property/stores/product_plugin.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "settings/config/settings_config.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "B6284E95", line); }

}  // namespace

ProductPluginHolder::ProductPluginHolder() {
  SettingsConfig config;
  SettingsConfig::ProductPluginLoadFn load = nullptr;
  {
    const settings_config_lock hold(config);
    config.LoadProductPluginFunctions();
    load = config.load_function;
  }
  if (!load) return;
  record_ = std::make_unique<ProductSettingsPluginFactories>();
  try {
    load(record_.get());
  } catch (const exceptions::error& error) {
    log::Error(site(__LINE__), error, "Exception during load of product plugin");
    record_.reset();
  }
}

ProductPluginHolder::~ProductPluginHolder() {
  if (!record_) return;
  SettingsConfig config;
  SettingsConfig::ProductPluginUnloadFn unload = nullptr;
  {
    const settings_config_lock hold(config);
    config.LoadProductPluginFunctions();
    unload = config.unload_function;
  }
  if (unload) {
    try {
      unload();
    } catch (const exceptions::detail::base& error) {
      log::Error(site(__LINE__), error, "Exception during unload of product plugin");
    }
  }
}

}  // namespace plx::settings
