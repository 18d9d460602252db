// The local engine behind property reads and writes: a property path is normalised (obsolete scheme and
// location names replaced by their aliases' targets), mapped to the accessor of its scheme and location,
// and read, written, deleted or listed there; a read that finds nothing is answered from the defaults.
// Changes that accessors report are handed to every subscription whose pattern the changed path matches.
//
// Threading: any thread. Subscriptions are called on the reporting accessor's thread with the subscription
// lock held shared, so a subscription's callback must not add or remove subscriptions of the same engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <vector>

#include "settings/lite/defaults_map.h"
#include "settings/lite/storages.h"

namespace plx::settings_lite {

class SettingsLite;

// A subscription, registered while its address is in the engine's set.
struct Subscription {
  SettingsLite* owner = nullptr;
  ChangeFunction callback;
  PropertyPath pattern;
};

class SettingsLite {
 public:
  SettingsLite();
  SettingsLite(const SettingsLite&) = delete;
  SettingsLite& operator=(const SettingsLite&) = delete;

  void AddSchemeAlias(std::wstring_view scheme, std::wstring_view alias);
  // `alias` stands for `location` within `scheme` (inserted or overwritten).
  void AddLocationAlias(std::wstring_view scheme, std::wstring_view alias, std::wstring_view location);
  void SetGenericAccessor(std::wstring_view scheme, AccessorCreator creator) {
    storages_.SetGenericAccessor(scheme, std::move(creator));
  }
  void AddLocationStorage(std::wstring_view scheme, std::wstring_view location,
                          std::shared_ptr<settings_accessor::AccessorBase> accessor) {
    storages_.AddLocationStorage(scheme, location, std::move(accessor));
  }
  void RemoveLocationStorage(std::wstring_view scheme, std::wstring_view location) {
    storages_.RemoveLocationStorage(scheme, location);
  }

  PropertyPath NormalizePath(const PropertyPath& path) const;

  // property_error -1 "could not create accessor" when the scheme's creator made none.
  std::optional<Value> GetProperty(const PropertyPath& path);
  void SetProperty(const PropertyPath& path, const Value& value);
  // An empty key deletes the whole section.
  void DeleteProperty(const PropertyPath& path);
  // The key names of the path's section, as paths under the caller's own scheme, location and section.
  std::vector<PropertyPath> EnumerateProperties(const PropertyPath& path);

  void AddSubscription(Subscription* subscription);
  void RemoveSubscription(Subscription* subscription);

  Storages& GetStorages() { return storages_; }
  settings::DefaultsMap& Defaults() { return defaults_; }

 private:
  void Dispatch(settings_accessor::ChangeType type, const PropertyPath& path, const Value& value);
  std::shared_ptr<settings_accessor::AccessorBase> StorageOf(const PropertyPath& normalized);

  template <class V>
  using name_map = std::unordered_map<std::wstring, V, settings::PathTextHash, settings::PathTextEqual>;

  mutable std::shared_mutex subscriptions_lock_;
  std::set<Subscription*> subscriptions_;
  Storages storages_;
  mutable std::shared_mutex scheme_alias_lock_;
  name_map<std::wstring> scheme_aliases_;
  mutable std::shared_mutex location_alias_lock_;
  name_map<name_map<std::wstring>> location_aliases_;
  settings::DefaultsMap defaults_;
};

}  // namespace plx::settings_lite
