// The settings interface every component reads and writes settings through, and the settings module's
// configuration. The order of the operations of ISettings is part of the interface: modules compiled apart
// call them through its table of virtual operations. Status codes are 32-bit Windows-style codes (0
// success, 3 not found, 87 invalid parameter, 122 buffer too small, 183 already exists, 1168 not found,
// -1 an unexpected failure); in-out arguments are pointers holding the default on entry.
//
// Threading: every operation may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"
#include "framework/registrations/keep_registered.h"
#include "framework/settings/property_path.h"
#include "settings/lite/storages.h"
#include "settings/values/value.h"

namespace plx::settings {

class IStorePaths;
class ITaskProperties;
namespace rpc {

// The flat property interface that the product service's RPC layer serves other processes from: store type,
// location, section and key as NUL-terminated texts, answers as 32-bit codes (those of the module's own
// stores; 87 for a null output pointer). The order of the operations is part of the interface.
class IPropertyRpcConnector {
 public:
  virtual ~IPropertyRpcConnector() = default;
  virtual std::int32_t ReadInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                 const wchar_t* key, std::int32_t* value) = 0;
  virtual std::int32_t ReadInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                 const wchar_t* key, std::int64_t* value) = 0;
  // `size` in characters, the terminating NUL included.
  virtual std::int32_t ReadStringToBuffer(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                          const wchar_t* key, wchar_t* buffer, std::uint32_t size) = 0;
  virtual std::int32_t ReadString(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, std::wstring* value) = 0;
  // A null value deletes the property.
  virtual std::int32_t WriteString(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                   const wchar_t* key, const wchar_t* value) = 0;
  virtual std::int32_t WriteInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, std::int32_t value) = 0;
  virtual std::int32_t WriteInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, std::uint32_t low, std::uint32_t high) = 0;
  virtual std::int32_t Delete(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                              const wchar_t* key) = 0;
  // The paths under location and section (the key is empty).
  virtual std::int32_t Enumerate(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                 std::vector<PropertyPath>* paths) = 0;
  virtual std::int32_t ReadBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                const wchar_t* key, settings_lite::Blob* value) = 0;
  virtual std::int32_t WriteBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                 const wchar_t* key, const settings_lite::Blob& value) = 0;
};

}  // namespace rpc

enum Mode : std::uint32_t {
  Local = 0x1,
  Client = 0x2,
  Server = 0x4,
  DoradIntegration = 0x8,
};

struct Config {
  std::wstring dataFolder;
  std::wstring definitionsFolder;
  std::uint32_t mode = Client | DoradIntegration;
  bool rpcMarshalingIntoService = true;
  bool monitoring = true;
  bool notifications = true;
};

using TextChangeHandler = std::function<void(const std::wstring& path)>;
using ValueChangeHandler = std::function<void(const PropertyPath& path, const settings_lite::Value& value)>;
// Releasing the last reference ends the registration; once its destruction returns the handler is not
// running and is never called again.
using PropertyChangedConnection = std::shared_ptr<tasklib::keep_registered>;

class ISettings {
 public:
  using Blob = settings_lite::Blob;
  using WStringList = settings_lite::WStringList;

  virtual ~ISettings() = default;
  virtual void SetIntegrationMode(std::uint32_t mode) = 0;
  virtual std::int32_t GetPropertyOrDefaultBlob(const PropertyPath& path, Blob* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultStringVector(const PropertyPath& path, WStringList* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultString(const PropertyPath& path, std::wstring* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultStringToBuffer(const PropertyPath& path, wchar_t* buffer,
                                                          std::size_t size) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultBool(const PropertyPath& path, bool* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultBlob(const wchar_t* path, Blob* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultStringVector(const wchar_t* path, WStringList* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultString(const wchar_t* path, std::wstring* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultStringToBuffer(const wchar_t* path, wchar_t* buffer, std::size_t size) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t* value) = 0;
  virtual std::int32_t GetPropertyOrDefaultBool(const wchar_t* path, bool* value) = 0;
  virtual std::int32_t GetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                          Blob* value) = 0;
  virtual std::int32_t GetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                  WStringList* value) = 0;
  virtual std::int32_t GetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                            const wchar_t* default_value, std::wstring* value) = 0;
  virtual std::int32_t GetIniPropertyStringToBuffer(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                    const wchar_t* default_value, wchar_t* buffer,
                                                    std::size_t size) = 0;
  virtual std::int32_t GetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                           std::int64_t default_value, std::int64_t* value) = 0;
  virtual std::int32_t GetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                           std::int32_t default_value, std::int32_t* value) = 0;
  virtual Blob GetPropertyOrDefaultBlob(const PropertyPath& path, const Blob& default_value) = 0;
  virtual WStringList GetPropertyOrDefaultStringVector(const PropertyPath& path, const WStringList& default_value) = 0;
  virtual std::wstring GetPropertyOrDefaultString(const PropertyPath& path, const std::wstring& default_value) = 0;
  virtual std::int64_t GetPropertyOrDefaultInt64(const PropertyPath& path, std::int64_t default_value) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt32(const PropertyPath& path, std::int32_t default_value) = 0;
  virtual Blob GetPropertyOrDefaultBlob(const wchar_t* path, const Blob& default_value) = 0;
  virtual WStringList GetPropertyOrDefaultStringVector(const wchar_t* path, const WStringList& default_value) = 0;
  virtual std::wstring GetPropertyOrDefaultString(const wchar_t* path, const std::wstring& default_value) = 0;
  virtual std::int64_t GetPropertyOrDefaultInt64(const wchar_t* path, std::int64_t default_value) = 0;
  virtual std::int32_t GetPropertyOrDefaultInt32(const wchar_t* path, std::int32_t default_value) = 0;
  virtual bool PropertyUsesDefaultValue(const wchar_t* path) = 0;
  virtual std::int32_t AddDefaultValueStringVector(const PropertyPath& path, const WStringList& value) = 0;
  virtual std::int32_t AddDefaultValueString(const PropertyPath& path, const std::wstring& value) = 0;
  virtual std::int32_t AddDefaultValueInt64(const PropertyPath& path, std::int64_t value) = 0;
  virtual std::int32_t AddDefaultValueInt32(const PropertyPath& path, std::int32_t value) = 0;
  virtual std::int32_t AddDefaultValueStringVector(const wchar_t* path, const WStringList& value) = 0;
  virtual std::int32_t AddDefaultValueString(const wchar_t* path, const std::wstring& value) = 0;
  virtual std::int32_t AddDefaultValueInt64(const wchar_t* path, std::int64_t value) = 0;
  virtual std::int32_t AddDefaultValueInt32(const wchar_t* path, std::int32_t value) = 0;
  virtual std::int32_t RemoveDefaultValue(const wchar_t* path) = 0;
  virtual std::int32_t SetPropertyBlob(const PropertyPath& path, const Blob& value) = 0;
  virtual std::int32_t SetPropertyStringVector(const PropertyPath& path, const WStringList& value) = 0;
  virtual std::int32_t SetPropertyString(const PropertyPath& path, const std::wstring& value) = 0;
  virtual std::int32_t SetPropertyInt64(const PropertyPath& path, std::int64_t value) = 0;
  virtual std::int32_t SetPropertyInt32(const PropertyPath& path, std::int32_t value) = 0;
  virtual std::int32_t SetPropertyBlob(const wchar_t* path, const Blob& value) = 0;
  virtual std::int32_t SetPropertyStringVector(const wchar_t* path, const WStringList& value) = 0;
  virtual std::int32_t SetPropertyString(const wchar_t* path, const std::wstring& value) = 0;
  virtual std::int32_t SetPropertyInt64(const wchar_t* path, std::int64_t value) = 0;
  virtual std::int32_t SetPropertyInt32(const wchar_t* path, std::int32_t value) = 0;
  virtual std::int32_t SetIniPropertyBlob(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                          const Blob& value) = 0;
  virtual std::int32_t SetIniPropertyStringVector(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                                  const WStringList& value) = 0;
  virtual std::int32_t SetIniPropertyString(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                            const std::wstring& value) = 0;
  virtual std::int32_t SetIniPropertyInt64(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                           std::int64_t value) = 0;
  virtual std::int32_t SetIniPropertyInt32(const wchar_t* ini, const wchar_t* section, const wchar_t* key,
                                           std::int32_t value) = 0;
  virtual std::int32_t DeletePropertyAt(PredefinedLocation location, const wchar_t* section, const wchar_t* key) = 0;
  virtual std::int32_t DeleteProperty(const PropertyPath& path) = 0;
  virtual std::int32_t DeleteProperty(const wchar_t* path) = 0;
  virtual std::int32_t DeleteIniProperty(const wchar_t* ini, const wchar_t* section, const wchar_t* key) = 0;
  virtual std::int32_t GetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path, std::int32_t* value) = 0;
  virtual std::int32_t GetProviderPropertyString(const wchar_t* provider, const wchar_t* path, wchar_t* buffer,
                                                 std::size_t size) = 0;
  virtual std::int32_t SetProviderPropertyInt32(const wchar_t* provider, const wchar_t* path, std::int32_t value) = 0;
  virtual std::int32_t SetProviderPropertyString(const wchar_t* provider, const wchar_t* path,
                                                 const wchar_t* value) = 0;
  virtual std::int32_t EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>* paths) = 0;
  virtual rpc::IPropertyRpcConnector* GetPropertyRpcConnector() = 0;
  virtual void SetRpcMarshalingIntoService(bool enabled) = 0;
  virtual bool IsRpcMarshalingIntoService() const = 0;
  virtual void InvalidatePropertyCache() = 0;
  virtual void StopPropertyCache() = 0;
  virtual void SetStoreAccessLogging(bool enabled) = 0;
  virtual PropertyChangedConnection RegisterPropertyChanged(const PropertyPath& path, TextChangeHandler handler) = 0;
  virtual PropertyChangedConnection RegisterPropertyChanged2(const PropertyPath& path, ValueChangeHandler handler) = 0;
  virtual IStorePaths& GetStorePaths() = 0;
  virtual ITaskProperties& GetTaskProperties() = 0;
  virtual void SetSchemeAccessorCreator(const std::wstring& scheme, settings_lite::AccessorCreator creator) = 0;
};

class ISettingsModule : public mi::IModule, public ISettings {
 public:
  static constexpr const char* type_name = "plx::settings::ISettingsModule";
  static constexpr unsigned interface_version = 1;
};

// The process's settings module, created on first call from the Config stored in the process storage under
// "<product id>_class plx::settings::ISettingsModule_config" (a pointer to a Config the host keeps), or from
// the default Config.
std::shared_ptr<ISettingsModule> AcquireSettingsModule();

}  // namespace plx::settings
