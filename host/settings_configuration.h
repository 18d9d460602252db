// The host's configuration of the process's settings module: stored once, before the module is created, in
// the process storage entry the module reads when it is created. The host keeps the stored Config alive for
// the rest of the process.
//
// Thread safety: any thread; the process storage lock serialises the check and the store.
#pragma once

#include <string>

#include "framework/settings/src/property/settings.h"

namespace plx::dolbrack {

// The host's configuration: these folders, mode 1 (local) and no RPC marshalling, monitoring or notifications.
settings::Config HostSettingsConfig(const std::wstring& data_folder, const std::wstring& program_folder);

// exceptions::logical_failure "Module already configured" when a configuration is stored already, "Module
// already created" when the module exists; nothing changes then.
void ConfigureSettingsModule(const settings::Config& config);

}  // namespace plx::dolbrack
