#include "framework/settings/src/property/settings_module.h"

#include <cstring>

#include "base/log/front_end.h"
#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_created_flag.h"
#include "framework/mi/module_wrapper.h"
#include "framework/settings/src/property/bus/settings_event_handlers.h"
#include "platform/modules/modules.h"
#include "routing/client/client.h"
#include "settings/product_paths/product_paths.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "6C2B0103", line); }

Config stored_or_default_config() {
  {
    const storage::storage_lock hold;
    const storage::ProcessValue& found = storage::FindProcessValue(ConfigEntryName().c_str(), config_type_name);
    if (found.has_type_name() && found.value()) {
      const Config* config = nullptr;
      std::memcpy(&config, found.value(), sizeof(config));
      if (config) return *config;
    }
  }
  return DefaultConfig();
}

ProductStorageFactory product_storage_factory(const ProductPluginHolder& plugin) {
  const ProductSettingsPluginFactories* factories = plugin.Factories();
  if (!factories || !factories->create_product_storage) return nullptr;
  return [create = factories->create_product_storage](settings_lite::SettingsLite& lite) {
    std::unique_ptr<IProductStorage> storage;
    create(storage, &lite);
    return storage;
  };
}

Defaults::DefaultsBuilder defaults_builder(const ProductPluginHolder& plugin) {
  const ProductSettingsPluginFactories* factories = plugin.Factories();
  return factories ? factories->create_defaults : nullptr;
}

}  // namespace

std::string ConfigEntryName() {
  std::string name = mi::ModuleCreatedFlagName(ISettingsModule::type_name);
  constexpr std::string_view created = "_created";
  if (name.ends_with(created)) name.resize(name.size() - created.size());
  return name + "_config";
}

Config DefaultConfig() {
  Config config;
  config.dataFolder = ProductDataFolder();
  try {
    config.definitionsFolder = ProductProgramFolder() + L"\\setup";
  } catch (const std::exception&) {
    config.definitionsFolder = L"Setup\\";
  }
  config.rpcMarshalingIntoService = GetProcAddress(GetModuleHandleW(nullptr), "IsRunningInsideDoradService") == nullptr;
  config.mode = config.rpcMarshalingIntoService ? (Client | DoradIntegration) : (Local | Server | DoradIntegration);
  return config;
}

void StoreConfig(const Config* config) {
  const storage::ProcessHeapAllocator allocator;
  void* block = allocator.Allocate(sizeof(config));
  std::memcpy(block, &config, sizeof(config));
  const storage::storage_lock hold;
  try {
    const storage::ProcessValue previous =
        storage::StoreProcessValue(ConfigEntryName().c_str(), storage::ProcessValue(block, config_type_name));
    if (previous.has_type_name()) allocator.Free(previous.value());
  } catch (...) {
    allocator.Free(block);
    throw;
  }
}

SettingsModule::SettingsModule() : SettingsModule(stored_or_default_config()) {}

SettingsModule::SettingsModule(const Config& config)
    : store_paths_(lite_, config.dataFolder, config.definitionsFolder, product_storage_factory(plugin_),
                   [this](const PropertyPath& below) { dispatcher_.EraseCached(below); }),
      defaults_(lite_.Defaults(),
                [this](const PropertyPath& path, const settings_lite::Value& value) {
                  dispatcher_.UpdateCache(1, path, value, ValueOrigin::Default, 0);
                }),
      store_server_(*this),
      dispatcher_(*this, lite_, store_paths_),
      task_properties_(*this),
      marshaler_(store_server_, plugin_),
      tasks_(tasklib::MakeTaskContainer()) {
  defaults_.FillFrameworkDefaults(defaults_builder(plugin_));
  store_paths_.SetFallbackLocation(DefinitionStore, L"config");
  const bool marshaling = config.rpcMarshalingIntoService && (config.mode & DoradIntegration);
  rpc_marshaling_.store(marshaling);
  SetIntegrationMode(config.mode);
  SetRpcMarshalingIntoService(marshaling);
  change_subscription_.owner = &lite_;
  change_subscription_.callback = [this](settings_accessor::ChangeType type, const settings_lite::PropertyPath& path,
                                         const settings_lite::Value& value) { OnPropertyChanged(type, path, value); };
  lite_.AddSubscription(&change_subscription_);
  if (!config.monitoring) {
    SwitchMonitoringOff();
    dispatcher_.StopCache();
  }
  if (!config.notifications) SwitchNotificationsOff();
}

SettingsModule::~SettingsModule() {
  lite_.RemoveSubscription(&change_subscription_);
  if (monitoring_.load() || notifications_.load()) {
    SwitchNotificationsOff();
    SwitchMonitoringOff();
  }
  tasks_->cancel_and_wait(threading::infinite);
  tasks_.reset();
  dispatcher_.StopCache();
  endpoint_initialized_.reset();
  settings_server_.Unregister();
  server_set_.clear();
  client_set_.clear();
}

void SettingsModule::SwitchMonitoringOff() {
  monitoring_.store(false);
  lite_.GetStorages().ClearStoreFlag(settings_lite::Storages::monitoring_flag);
  lite_.GetStorages().ApplyStoreFlags(settings_lite::Storages::monitoring_flag);
}

void SettingsModule::SwitchNotificationsOff() {
  notifications_.store(false);
  lite_.GetStorages().ClearStoreFlag(settings_lite::Storages::notification_flag);
  lite_.GetStorages().ApplyStoreFlags(settings_lite::Storages::notification_flag);
}

void SettingsModule::SetIntegrationMode(std::uint32_t mode) {
  mode_.store(mode);
  marshaler_.SetEnabled(rpc_marshaling_.load() && (mode & (Local | Client | DoradIntegration)) == (Client | DoradIntegration));
  // Change notification across processes: the client hears the server's events and announces its paths;
  // a local client leaves the stores' own notifications to the server's events, for good.
  if (mode & Client) {
    if (client_set_.size() == 0) RegisterClientEventHandlers(*this, client_set_);
    endpoint_initialized_ = RegisterClientEndpointHandler(*this);
    if (mode & Local) SwitchNotificationsOff();
  } else {
    client_set_.clear();
  }
  if ((mode & Local) && (mode & Server)) {
    // The server's request handlers: registered once, kept while the mode stays a server.
    settings_server_.Register();
    server_set_.clear();  // a repeated call replaces the handlers instead of adding a second set
    RegisterServerEventHandlers(*this, server_set_);
    endpoint_initialized_ = RegisterServerEndpointHandler();
    BroadcastServerReady();
  } else {
    settings_server_.Unregister();
    server_set_.clear();
  }
  dispatcher_.ApplyIntegrationMode(mode);
}

void SettingsModule::SetRpcMarshalingIntoService(bool enabled) {
  if (enabled && (mode_.load() & (Client | DoradIntegration)) != (Client | DoradIntegration)) {
    throw exceptions::fatal(50, "Cannot enable RPC marshaling into service when Dorad client integration is not set");
  }
  rpc_marshaling_.store(enabled);
  marshaler_.SetEnabled(enabled);
}

void SettingsModule::InvalidatePropertyCache() {
  if (const auto cache = dispatcher_.Cache()) cache->Clear();
}

void SettingsModule::StopPropertyCache() {
  SwitchMonitoringOff();
  SwitchNotificationsOff();
  dispatcher_.StopCache();
  log::Info(site(__LINE__), "Property cache stopped");
}

void SettingsModule::SetSchemeAccessorCreator(const std::wstring& scheme, settings_lite::AccessorCreator creator) {
  lite_.SetGenericAccessor(scheme, std::move(creator));
}

std::shared_ptr<ISettingsModule> AcquireSettingsModule() {
  return mi::ModuleWrapper<SettingsModule, ISettingsModule, SettingsModule>::Acquire();
}

}  // namespace plx::settings
