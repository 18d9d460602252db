// The settings module of a telemetry test or fuzz program: a Config local to the process (no service, no
// monitoring), stored once before the module is first acquired (by the client log).
#pragma once

#include <mutex>

#include "framework/settings/src/property/settings_module.h"

namespace plx::tolbin_client::testing {

inline void StoreLocalSettingsConfig() {
  static std::once_flag stored;
  std::call_once(stored, [] {
    static settings::Config local;
    local.dataFolder = L"C:\\Data";
    local.definitionsFolder = L"C:\\Defs";
    local.mode = settings::Local;
    local.rpcMarshalingIntoService = false;
    local.monitoring = false;
    local.notifications = false;
    settings::StoreConfig(&local);
  });
}

}  // namespace plx::tolbin_client::testing
