// The process's settings module in the script tests: local mode over a data and a definitions folder of
// the test's machine, without the service, monitoring or notifications. The Config must outlive the module.
#pragma once

#include <string>

#include "framework/settings/src/property/settings.h"
#include "framework/settings/src/property/settings_module.h"

namespace plx::repository::testing {

inline void UseLocalSettings(settings::Config& config, const std::wstring& data, const std::wstring& definitions) {
  config.dataFolder = data;
  config.definitionsFolder = definitions;
  config.mode = settings::Local | settings::DoradIntegration;
  config.rpcMarshalingIntoService = false;
  config.monitoring = false;
  config.notifications = false;
  settings::StoreConfig(&config);
}

}  // namespace plx::repository::testing
