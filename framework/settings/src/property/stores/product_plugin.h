// The holder of the product settings plug-in: loads the plug-in named in the settings configuration
// registry when the settings module is built and unloads it when the module goes. Without a registered
// plug-in, or when its load function fails, the module runs without product defaults, connector and storage.
//
// Threading: built and destroyed by the module's constructor and destructor; Factories() is read-only after.
#pragma once

#include <memory>

#include "settings/config/product_plugin_record.h"

namespace plx::settings {

class ProductPluginHolder {
 public:
  ProductPluginHolder();
  ~ProductPluginHolder();
  ProductPluginHolder(const ProductPluginHolder&) = delete;
  ProductPluginHolder& operator=(const ProductPluginHolder&) = delete;

  // The filled record, or null without a plug-in.
  const ProductSettingsPluginFactories* Factories() const { return record_.get(); }

 private:
  std::unique_ptr<ProductSettingsPluginFactories> record_;
};

}  // namespace plx::settings
