// The accessors of the settings-lite engine by scheme and location: location storages registered for one
// exact (scheme, location), and generic storages made on first use of a location by the accessor creator of
// its scheme and kept from then on. A location storage shadows the generic storage of the same pair.
//
// Every accessor gets a change callback that turns its (section, key) changes into property-path changes of
// its store and hands them to the change function; the two flags (monitoring, notification) are applied to
// every accessor set up after they were cleared, and to the registered ones by ApplyStoreFlags.
//
// Threading: any thread. Lock order: the main lock, then a map's own lock; the creators lock alone or inside
// the main lock. The main lock is not taken at all while the process reports DLL shutdown in progress.
// Creators run under the exclusive main lock, which serialises the first use of generic storages.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "framework/settings/property_path.h"
#include "settings/accessors/accessor_base.h"

namespace plx::settings_lite {

using AccessorCreator = std::function<std::shared_ptr<settings_accessor::AccessorBase>(std::wstring_view location)>;
using ChangeFunction =
    std::function<void(settings_accessor::ChangeType, const PropertyPath& path, const Value& value)>;

class Storages {
 public:
  void AddLocationStorage(std::wstring_view scheme, std::wstring_view location,
                          std::shared_ptr<settings_accessor::AccessorBase> accessor);
  void RemoveLocationStorage(std::wstring_view scheme, std::wstring_view location);
  // error -1 "no accessor for scheme {}" when the scheme has no creator; a creator's errors propagate and
  // store nothing.
  std::shared_ptr<settings_accessor::AccessorBase> GetStorage(std::wstring_view scheme, std::wstring_view location);
  // Replaces the scheme's creator and drops every generic storage made by the previous one.
  void SetGenericAccessor(std::wstring_view scheme, AccessorCreator creator);

  enum store_flag { monitoring_flag = 0, notification_flag = 1 };
  // Clears the flag for accessors set up from now on.
  void ClearStoreFlag(store_flag which);
  // DisableMonitoring (0) or DisableNotifications (1) on every registered accessor.
  void ApplyStoreFlags(store_flag which);

  void SetChangeFunction(ChangeFunction function) { change_ = std::move(function); }

 private:
  template <class V>
  using name_map = std::unordered_map<std::wstring, V, settings::PathTextHash, settings::PathTextEqual>;
  using accessor_map = name_map<name_map<std::shared_ptr<settings_accessor::AccessorBase>>>;

  class main_guard;
  static std::shared_ptr<settings_accessor::AccessorBase> find(const accessor_map& map, std::shared_mutex& lock,
                                                              std::wstring_view scheme, std::wstring_view location);
  void setupAccessor(const std::shared_ptr<settings_accessor::AccessorBase>& accessor, std::wstring_view scheme,
                     std::wstring_view location);

  std::atomic<bool> monitoring_{true};
  std::atomic<bool> notifications_{true};
  ChangeFunction change_;
  std::shared_mutex main_lock_;
  std::shared_mutex generic_lock_;
  accessor_map generic_;
  std::shared_mutex location_lock_;
  accessor_map locations_;
  std::shared_mutex creators_lock_;
  name_map<AccessorCreator> creators_;
};

}  // namespace plx::settings_lite
