// Where every property lives: the store paths resolve a property path to the path of its store (an INI
// file, a ".def" file, a registry key or an in-memory map) from the data and definitions folders, and wire
// the settings-lite storages at construction: scheme and location aliases, an accessor creator per scheme,
// the fixed stores of the settings file and "servers.def", and the stack of stores that answers
// `pxdef://config` (the config aggregate over the config sources).
//
// A store path that begins with ":none:\" is a store switched off; a folder ":none:" disables every store
// below it. A location never leaves its folder: a location of a file store that holds a separator or a drive
// colon, is "." or "..", or names a device is refused with property_error 4317.
//
// Threading: any thread. Two reader/writer locks (config sources before the store-path table); rebuilds of
// the config aggregate are kept apart by a lock of their own. The fallback location is set once at start-up
// and read without a lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_path.h"
#include "settings/accessors/aggregating_accessor.h"
#include "settings/lite/settings_lite.h"
#include "settings/store_paths/product_storage.h"

namespace plx::settings {

// A config source whose store is disabled.
class property_store_disabled : public exceptions::property_error {
 public:
  using property_error::property_error;
};

struct ConfigSource {
  std::int32_t type = UnknownStore;
  std::wstring location;
};

class IStorePaths {
 public:
  virtual ~IStorePaths() = default;
  virtual const std::wstring& DataFolder() const = 0;
  virtual const std::wstring& DefinitionsFolder() const = 0;
  virtual std::wstring ResolveStorePath(const PropertyPath& path) const = 0;
  virtual void AddStorePath(std::int32_t type, std::wstring_view location, std::wstring_view store_path) = 0;
  virtual bool RemoveStorePath(std::int32_t type, std::wstring_view location) = 0;
  virtual void SetFallbackLocation(std::int32_t type, std::wstring_view location) = 0;
  virtual void ResetFallbackLocation() = 0;
  virtual PropertyPath GetFallbackLocation() const = 0;
  virtual void EditConfigSources(const std::function<void(std::vector<ConfigSource>&)>& edit) = 0;
  virtual std::wstring SettingsStorePath() const = 0;
  virtual std::wstring ServersDefPath() const = 0;
  virtual std::wstring ConfigDefPath() const = 0;
  virtual std::wstring_view SettingsIniName() const = 0;
  virtual std::wstring_view ServersDefName() const = 0;
  virtual std::wstring_view ConfigDefName() const = 0;
};

// One trailing "\" dropped from the name, a "\" put after a non-empty folder that has none.
std::wstring JoinStorePath(std::wstring_view folder, std::wstring_view name);
std::wstring WithTrailingBackslash(std::wstring_view folder);
// The first five characters are "HKEY_" without regard to case.
bool IsRegistryPath(std::wstring_view text);
// property_error 4317 "Path is not valid: <location>" for a location that would leave its folder.
void CheckStoreLocation(std::wstring_view location);
// The file of a location in a folder: the folder joined with the location, the extension of its last
// component replaced ("alerts.old" and "alerts" both give alerts.<extension>). Refuses a location that would
// leave the folder (CheckStoreLocation).
std::wstring LocationFilePath(std::wstring_view folder, std::wstring_view location, std::wstring_view extension);
// INI stores of the locations of one folder, each at its LocationFilePath.
settings_lite::AccessorCreator iniAccessorCreator(std::wstring folder, std::wstring extension);
// The definition stores of a folder: ".def" files, "servers" the signed, read-only server list.
settings_lite::AccessorCreator definitionAccessorCreator(std::wstring folder);
// The signed server list at `path`: read only, answering only from bytes whose signature holds.
std::shared_ptr<settings_accessor::AccessorBase> signed_servers_accessor(std::wstring_view path);

class DoradStorePaths final : public IStorePaths {
 public:
  // `erase_cached` drops the cached properties below a removed location (none without a property cache).
  DoradStorePaths(settings_lite::SettingsLite& lite, std::wstring_view data_folder,
                  std::wstring_view definitions_folder, const ProductStorageFactory& product_storage = nullptr,
                  std::function<void(const PropertyPath&)> erase_cached = nullptr);
  ~DoradStorePaths() override;

  const std::wstring& DataFolder() const override { return data_folder_; }
  const std::wstring& DefinitionsFolder() const override { return definitions_folder_; }
  // property_error 13 "Property path points to an invalid location" for the ini and rescfg schemes.
  std::wstring ResolveStorePath(const PropertyPath& path) const override;
  void AddStorePath(std::int32_t type, std::wstring_view location, std::wstring_view store_path) override;
  bool RemoveStorePath(std::int32_t type, std::wstring_view location) override;
  void SetFallbackLocation(std::int32_t type, std::wstring_view location) override;
  void ResetFallbackLocation() override { fallback_.reset(); }
  PropertyPath GetFallbackLocation() const override;
  std::optional<PropertyPath> FallbackLocation() const { return fallback_; }
  void EditConfigSources(const std::function<void(std::vector<ConfigSource>&)>& edit) override;
  std::wstring SettingsStorePath() const override { return settings_store_path_; }
  std::wstring ServersDefPath() const override;
  std::wstring ConfigDefPath() const override;
  std::wstring_view SettingsIniName() const override { return settings_ini_name_; }
  std::wstring_view ServersDefName() const override { return L"servers.def"; }
  std::wstring_view ConfigDefName() const override { return L"config.def"; }

  // property_store_disabled for a disabled store, property_error 87 "Invalid store specified" for the
  // types without a config accessor.
  std::shared_ptr<settings_accessor::AccessorBase> CreateAccessor(std::int32_t type, std::wstring_view location) const;
  void RebuildConfigAggregate();

 private:
  void InitialiseSettingsLiteStorage();
  bool IsConfigSource(std::int32_t type, std::wstring_view location) const;

  std::wstring data_folder_;
  std::wstring definitions_folder_;
  std::wstring settings_store_path_;
  std::wstring settings_ini_name_;
  std::optional<PropertyPath> fallback_;
  mutable std::shared_mutex sources_lock_;
  std::vector<PropertyPath> config_sources_;
  mutable std::shared_mutex table_lock_;
  std::unordered_map<std::wstring, std::wstring, PathTextHash, PathTextEqual> store_paths_;
  std::unique_ptr<IProductStorage> product_storage_;
  settings_lite::SettingsLite& lite_;
  std::function<void(const PropertyPath&)> erase_cached_;
  std::mutex rebuild_lock_;
  std::shared_ptr<settings_accessor::aggregating_accessor> config_aggregate_;
};

}  // namespace plx::settings
