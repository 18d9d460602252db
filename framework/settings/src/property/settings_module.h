// The process's settings module: owns the local stores (through the settings-lite storage), the store
// paths, the defaults, the property cache, the local change notification and the product settings
// plug-in, and offers all of it through ISettings. The integration mode decides its roles: a Client sends its
// reads, writes, deletes and enumerations to the settings server over the event bus (its local stores answer
// when none does), and a Server answers them, announces itself on the bus, collects announced paths and
// broadcasts value changes.
//
// Threading: any thread may call the module. SetIntegrationMode is not serialised against itself. Change
// notifications run as tasks of the module's task container on the global task processor, the bus's event
// handlers as tasks of the bus; the destructor waits for both.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "framework/mi/implementations.h"
#include "framework/registrations/registrations.h"
#include "framework/settings/src/property/notification/change_notification.h"
#include "framework/settings/src/property/stores/product_plugin.h"
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"
#include "framework/settings/src/property/stores/property_rpc_connector.h"
#include "framework/settings/src/property/stores/property_store_server.h"
#include "framework/settings/src/property/stores/service_marshaler.h"
#include "framework/settings/src/property/bus/settings_server.h"
#include "framework/settings/src/property/settings.h"
#include "framework/settings/src/property/operations/task_properties.h"
#include "settings/defaults/defaults.h"
#include "settings/lite/settings_lite.h"
#include "settings/store_paths/store_paths.h"
#include "tasks/processor/tasks/task_container.h"

namespace plx::settings {

class SettingsModule final : public mi::Module<ISettingsModule> {
 public:
  static constexpr const char* type_name = "plx::settings::SettingsModule";
  static constexpr unsigned longevity = 201016;

  // The stored Config of the process, or the default one.
  SettingsModule();
  explicit SettingsModule(const Config& config);
  ~SettingsModule() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // ISettings, in interface order.
  void SetIntegrationMode(std::uint32_t mode) override;
  std::int32_t GetPropertyOrDefaultBlob(const PropertyPath& path, Blob* value) override;
  std::int32_t GetPropertyOrDefaultStringVector(const PropertyPath& path, WStringList* value) override;
  std::int32_t GetPropertyOrDefaultString(const PropertyPath& path, std::wstring* value) override;
  std::int32_t GetPropertyOrDefaultStringToBuffer(const PropertyPath& path, wchar_t* buffer, std::size_t size) override;
  std::int32_t GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t* value) override;
  std::int32_t GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t* value) override;
  std::int32_t GetPropertyOrDefaultBool(const PropertyPath& path, bool* value) override;
  std::int32_t GetPropertyOrDefaultBlob(const wchar_t* path, Blob* value) override;
  std::int32_t GetPropertyOrDefaultStringVector(const wchar_t* path, WStringList* value) override;
  std::int32_t GetPropertyOrDefaultString(const wchar_t* path, std::wstring* value) override;
  std::int32_t GetPropertyOrDefaultStringToBuffer(const wchar_t* path, wchar_t* buffer, std::size_t size) override;
  std::int32_t GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t* value) override;
  std::int32_t GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t* value) override;
  std::int32_t GetPropertyOrDefaultBool(const wchar_t* path, bool* value) override;
  std::int32_t GetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key, Blob* value) override;
  std::int32_t GetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                          WStringList* value) override;
  std::int32_t GetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                    const wchar_t* default_value, std::wstring* value) override;
  std::int32_t GetIniPropertyStringToBuffer(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                            const wchar_t* default_value, wchar_t* buffer, std::size_t size) override;
  std::int32_t GetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                   std::int64_t default_value, std::int64_t* value) override;
  std::int32_t GetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                   std::int32_t default_value, std::int32_t* value) override;
  Blob GetPropertyOrDefaultBlob(const PropertyPath& path, const Blob& default_value) override;
  WStringList GetPropertyOrDefaultStringVector(const PropertyPath& path, const WStringList& default_value) override;
  std::wstring GetPropertyOrDefaultString(const PropertyPath& path, const std::wstring& default_value) override;
  std::int64_t GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t default_value) override;
  std::int32_t GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t default_value) override;
  Blob GetPropertyOrDefaultBlob(const wchar_t* path, const Blob& default_value) override;
  WStringList GetPropertyOrDefaultStringVector(const wchar_t* path, const WStringList& default_value) override;
  std::wstring GetPropertyOrDefaultString(const wchar_t* path, const std::wstring& default_value) override;
  std::int64_t GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t default_value) override;
  std::int32_t GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t default_value) override;
  bool PropertyUsesDefaultValue(const wchar_t* path) override;
  std::int32_t AddDefaultValueStringVector(const PropertyPath& path, const WStringList& value) override;
  std::int32_t AddDefaultValueString(const PropertyPath& path, const std::wstring& value) override;
  std::int32_t AddDefaultValueInt64(const PropertyPath& path, std::int64_t value) override;
  std::int32_t AddDefaultValueInt32(const PropertyPath& path, std::int32_t value) override;
  std::int32_t AddDefaultValueStringVector(const wchar_t* path, const WStringList& value) override;
  std::int32_t AddDefaultValueString(const wchar_t* path, const std::wstring& value) override;
  std::int32_t AddDefaultValueInt64(const wchar_t* path, std::int64_t value) override;
  std::int32_t AddDefaultValueInt32(const wchar_t* path, std::int32_t value) override;
  std::int32_t RemoveDefaultValue(const wchar_t* path) override;
  std::int32_t SetPropertyBlob(const PropertyPath& path, const Blob& value) override;
  std::int32_t SetPropertyStringVector(const PropertyPath& path, const WStringList& value) override;
  std::int32_t SetPropertyString(const PropertyPath& path, const std::wstring& value) override;
  std::int32_t SetPropertyInt64(const PropertyPath& path, std::int64_t value) override;
  std::int32_t SetPropertyInt32(const PropertyPath& path, std::int32_t value) override;
  std::int32_t SetPropertyBlob(const wchar_t* path, const Blob& value) override;
  std::int32_t SetPropertyStringVector(const wchar_t* path, const WStringList& value) override;
  std::int32_t SetPropertyString(const wchar_t* path, const std::wstring& value) override;
  std::int32_t SetPropertyInt64(const wchar_t* path, std::int64_t value) override;
  std::int32_t SetPropertyInt32(const wchar_t* path, std::int32_t value) override;
  std::int32_t SetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                  const Blob& value) override;
  std::int32_t SetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                          const WStringList& value) override;
  std::int32_t SetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                    const std::wstring& value) override;
  std::int32_t SetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                   std::int64_t value) override;
  std::int32_t SetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                   std::int32_t value) override;
  std::int32_t DeletePropertyAt(PredefinedLocation location, const wchar_t* section, const wchar_t* key) override;
  std::int32_t DeleteProperty(const PropertyPath& path) override;
  std::int32_t DeleteProperty(const wchar_t* path) override;
  std::int32_t DeleteIniProperty(const wchar_t* ini, const wchar_t* section, const wchar_t* key) override;
  std::int32_t GetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path, std::int32_t* value) override;
  std::int32_t GetProviderPropertyString(const wchar_t* provider, const wchar_t* path, wchar_t* buffer,
                                         std::size_t size) override;
  std::int32_t SetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path, std::int32_t value) override;
  std::int32_t SetProviderPropertyString(const wchar_t* provider, const wchar_t* path, const wchar_t* value) override;
  std::int32_t EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>* paths) override;
  rpc::IPropertyRpcConnector* GetPropertyRpcConnector() override { return &connector_; }
  void SetRpcMarshalingIntoService(bool enabled) override;
  bool IsRpcMarshalingIntoService() const override { return rpc_marshaling_.load(); }
  void InvalidatePropertyCache() override;
  void StopPropertyCache() override;
  void SetStoreAccessLogging(bool enabled) override { store_access_logging_.store(enabled); }
  PropertyChangedConnection RegisterPropertyChanged(const PropertyPath& path, TextChangeHandler handler) override;
  PropertyChangedConnection RegisterPropertyChanged2(const PropertyPath& path, ValueChangeHandler handler) override;
  IStorePaths& GetStorePaths() override { return store_paths_; }
  ITaskProperties& GetTaskProperties() override { return task_properties_; }
  void SetSchemeAccessorCreator(const std::wstring& scheme, settings_lite::AccessorCreator creator) override;

  // The module's parts, for its own members.
  std::uint32_t IntegrationMode() const { return mode_.load(); }
  bool StoreAccessLogging() const { return store_access_logging_.load(); }
  settings_lite::SettingsLite& Storage() { return lite_; }
  DoradStorePaths& StorePaths() { return store_paths_; }
  Defaults& GetDefaults() { return defaults_; }
  PropertyStoreServer& StoreServer() { return store_server_; }
  PropertyDispatcher& Dispatcher() { return dispatcher_; }
  ServiceMarshaler& Marshaler() { return marshaler_; }
  ChangeNotification& Notification() { return notification_; }
  // Monitoring off and then notifications off in every accessor, for good.
  bool MonitoringFlag() const { return monitoring_.load(); }
  bool NotificationFlag() const { return notifications_.load(); }
  void SwitchMonitoringOff();
  void SwitchNotificationsOff();

  // Called by the stores for every change of their content.
  void OnPropertyChanged(settings_accessor::ChangeType type, const settings_lite::PropertyPath& path,
                         const settings_lite::Value& value);
  // Broadcasts the text list's paths, then the value list's (each announced whole, also when empty).
  void AnnounceRegisteredNotifications();
  // A change the settings server reported: raises the value or the text signal when it has handlers.
  void ReceivedValueChange(const std::wstring& text, const settings_lite::ValueVariant& value);
  void ReceivedTextChange(const std::wstring& text);

 private:
  PropertyPath path_from_string(const wchar_t* text) const;
  PropertyPath legacy_ini_path(const wchar_t* ini, const wchar_t* section, const wchar_t* key);
  void notify(const PropertyPath& path, const settings_lite::Value& value);

  ProductPluginHolder plugin_;
  settings_lite::SettingsLite lite_;
  DoradStorePaths store_paths_;
  Defaults defaults_;
  PropertyStoreServer store_server_;
  PropertyDispatcher dispatcher_;
  // The request handlers of server mode; destroyed before the dispatcher they call.
  SettingsServer settings_server_{dispatcher_};
  TaskProperties task_properties_;
  ServiceMarshaler marshaler_;
  rpc::PropertyRpcConnector connector_{store_server_};
  std::mutex legacy_ini_lock_;
  std::unordered_map<std::wstring, std::wstring, PathTextHash, PathTextEqual> legacy_ini_locations_;
  ChangeNotification notification_;
  tasklib::registrations client_set_;
  tasklib::registrations server_set_;
  std::shared_ptr<tasklib::task_container> tasks_;
  settings_lite::Subscription change_subscription_;
  std::shared_ptr<tasklib::keep_registered> endpoint_initialized_;
  std::atomic<std::uint32_t> mode_{0};
  std::atomic<bool> rpc_marshaling_{false};
  std::atomic<bool> store_access_logging_{false};
  std::atomic<bool> monitoring_{true};
  std::atomic<bool> notifications_{true};
};

// The Config a module of this process is built from when none is stored.
Config DefaultConfig();
// Stores a Config for the module created later (the pointed-to object must stay alive until then).
void StoreConfig(const Config* config);
// Where StoreConfig keeps it in the process storage: "<product id>_class plx::settings::ISettingsModule_config",
// a value of the type `config_type_name` (a pointer to the Config).
std::string ConfigEntryName();
inline constexpr const char* config_type_name = "class plx::settings::Config *";

// Base64 over the URL- and file-name-safe alphabet, without padding, of the path's UTF-8 bytes.

}  // namespace plx::settings
