// The property access object of the settings module: typed reads (cache, constant override of the fallback
// location, the property's store, the fallback section, the default, in that order), writes, deletes,
// enumeration, and the change propagation that keeps the property cache current and decides which changes
// are notified. The cache exists only while the integration mode has Local with Client or Server.
//
// A client's reads, writes, deletes and enumerations go to the settings server over the bus first and are
// carried out locally when no server takes them; in server mode the dispatcher's settings server answers
// other processes with the same operations.
//
// Threading: any thread. The cache pointer is atomic: a reader keeps the cache it took while the mode
// switches. The cache's lock is taken for each lookup and each change, never across a store access.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/settings/property_path.h"
#include "settings/cache/property_cache.h"
#include "settings/values/value.h"

namespace plx::settings_lite {
class SettingsLite;
}

namespace plx::settings {

class SettingsModule;
class DoradStorePaths;

struct ChangeNotice {
  PropertyPath path;
  std::optional<settings_lite::Value> value;
  bool deliver = false;
};

struct ChangeNotices {
  ChangeNotice first;                  // the changed path itself
  std::optional<ChangeNotice> second;  // the property a fallback section stands for, when to be delivered
};

class PropertyDispatcher {
 public:
  PropertyDispatcher(SettingsModule& module, settings_lite::SettingsLite& storage, DoradStorePaths& store_paths);
  ~PropertyDispatcher();
  PropertyDispatcher(const PropertyDispatcher&) = delete;
  PropertyDispatcher& operator=(const PropertyDispatcher&) = delete;

  // Creates the cache (or empties it) for a caching combination, drops it otherwise.
  void ApplyIntegrationMode(std::uint32_t mode);
  void StopCache() { cache_.store(nullptr); }
  std::shared_ptr<PropertyCache> Cache() const { return cache_.load(); }

  // 0 found (value written), 3 not found (value unchanged). Path validation errors and store errors other
  // than "not found" are raised.
  std::int32_t GetPropertyOrDefault(const PropertyPath& path, std::int32_t& value);
  std::int32_t GetPropertyOrDefault(const PropertyPath& path, std::int64_t& value);
  std::int32_t GetPropertyOrDefault(const PropertyPath& path, std::wstring& value);
  std::int32_t GetPropertyOrDefault(const PropertyPath& path, settings_lite::WStringList& value);
  std::int32_t GetPropertyOrDefault(const PropertyPath& path, settings_lite::Blob& value);

  // 87 for a path without location, section or key; else the local store's code (0, 3567, 3, ...).
  template <class T>
  std::int32_t ReadLocalProperty(const PropertyPath& path, T& value);
  bool IsStoreEnabled(const PropertyPath& path) const;

  std::int32_t WriteProperty(const PropertyPath& path, bool value);
  std::int32_t WriteProperty(const PropertyPath& path, std::int32_t value);
  std::int32_t WriteProperty(const PropertyPath& path, std::int64_t value);
  std::int32_t WriteProperty(const PropertyPath& path, const std::wstring& value);
  std::int32_t WriteProperty(const PropertyPath& path, const settings_lite::Blob& value);
  std::int32_t WriteProperty(const PropertyPath& path, const settings_lite::Value& value);
  std::int32_t DeleteProperty(const PropertyPath& path);
  std::int32_t EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths);

  // The client's requests to the settings server, each one request and its reply; the server's result code
  // is returned. The enumeration appends the reply's paths, in order, only when the code is 0. The bus's
  // request exceptions (no server, a handler error, no or another output) leave them; they keep no state.
  static std::int32_t SendSetPropertyVariant(const PropertyPath& path, const settings_lite::Value& value);
  static std::int32_t SendDeleteProperty(const std::wstring& path);
  static std::int32_t SendEnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths);

  // Change propagation. `type` is the store's change type (0 or 1 set, 2 removed).
  ChangeNotices PrepareChangeNotices(std::int32_t type, const PropertyPath& path, const settings_lite::Value& value);
  ChangeNotice UpdateCache(std::int32_t type, const PropertyPath& path, const settings_lite::Value& value,
                           ValueOrigin origin, int wish);
  ChangeNotice MakeNotice(const PropertyPath& path, const settings_lite::Value& value, int wish);
  std::optional<settings_lite::Value> ReadCurrentValue(const PropertyPath& path, const settings_lite::Value& value);
  // The property a path of the fallback location stands for, and whether it is a constant.
  static std::pair<PropertyPath, bool> MapFallbackPath(const PropertyPath& path);

  // Drops the cached properties below a removed store location.
  void EraseCached(const PropertyPath& below);

 private:
  template <class T>
  std::int32_t read(const PropertyPath& path, T& value);
  // The server's code, or nothing when the read is to be made locally.
  template <class T>
  std::optional<std::int32_t> delegate_read(const PropertyPath& path, T& value);
  template <class T>
  std::int32_t read_fallback_location(ValueOrigin origin, bool constant, const PropertyPath& path, T& value,
                                      ValueOrigin& read_origin);
  std::int32_t write(const PropertyPath& path, const settings_lite::Value& value, bool whole_value);

  SettingsModule& module_;
  settings_lite::SettingsLite& storage_;
  DoradStorePaths& store_paths_;
  std::atomic<std::shared_ptr<PropertyCache>> cache_;
  std::atomic<bool> server_missing_notice_{false};
};

}  // namespace plx::settings
