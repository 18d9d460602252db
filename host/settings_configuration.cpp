#include "host/settings_configuration.h"

#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "base/storage/typed_values.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_created_flag.h"
#include "framework/settings/src/property/settings_module.h"

namespace plx::dolbrack {

settings::Config HostSettingsConfig(const std::wstring& data_folder, const std::wstring& program_folder) {
  settings::Config config;
  config.dataFolder = data_folder;
  config.definitionsFolder = program_folder;
  config.mode = settings::Local;
  config.rpcMarshalingIntoService = false;
  config.monitoring = false;
  config.notifications = false;
  return config;
}

void ConfigureSettingsModule(const settings::Config& config) {
  // The module reads the pointed-to object when it is created, whenever that is.
  static settings::Config kept;
  const storage::storage_lock hold;
  const storage::ProcessValue& stored =
      storage::FindProcessValue(settings::ConfigEntryName().c_str(), settings::config_type_name);
  if (stored.has_type_name() && stored.value()) throw exceptions::logical_failure("Module already configured");
  const std::optional<bool> created =
      storage::read_process_value<bool>(mi::ModuleCreatedFlagName(settings::ISettingsModule::type_name).c_str());
  if (created.value_or(false)) throw exceptions::logical_failure("Module already created");
  kept = config;
  settings::StoreConfig(&kept);
}

}  // namespace plx::dolbrack
