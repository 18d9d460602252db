// Change detection of the registry store: a registry change watcher on the store key's tree, whose value
// change detection turns every added, modified or removed value into a change record of the store (the key
// path below the store key as the section, "\" turned into "/", the registry value as a settings value), and
// hands each observer call's records to the store in one batch, outside the detection's lock.
//
// The store's own writes and deletions are announced with ApplyOwnChanges: a report of the watcher that only
// shows such an own change (the same value bytes, or the removal) is dropped, so the store's callback sees it
// once. Values of the other registry types are reported with an empty value; REG_NONE additions and changes
// are not reported.
//
// Threading: observer calls on the watcher's thread, ApplyOwnChanges on the store's callers' threads; both
// under the detection's mutex. Destroying the watching stops the watcher first; no observer call runs after.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/registry_store/registry_accessor.h"
#include "system/registry/change_watcher.h"
#include "system/registry/value_change_detection.h"

namespace plx::settings_accessor {

class registry_accessor_value_change_detection final : public registry::registry_value_change_detection {
 public:
  using batch_callback = std::function<void(const std::vector<Change::Record>&)>;

  explicit registry_accessor_value_change_detection(batch_callback deliver);

  void load_root(const registry::notify_key& root, bool notify) override;
  void values_changed(const std::wstring& path, const registry::notify_key& key) override;
  void key_added(const std::wstring& path, const registry::notify_key& key) override;
  void key_removed(const std::wstring& path) override;

  // Announces the store's own changes (before they are made); ForgetOwnChanges withdraws those that failed.
  void ApplyOwnChanges(const Change::Record* records, std::size_t count);
  void ForgetOwnChanges(const Change::Record* records, std::size_t count);

 private:
  void OnValueChange(registry::change_type type, const std::wstring& path, const std::wstring& name,
                     const registry::raw_value_view& value);
  template <class F>
  void observed(F&& base_call);

  std::mutex lock_;
  std::vector<Change::Record> pending_;
  // (key path, value name), upper-cased, of own changes not yet seen by the watcher: the hash written, none for
  // a removal.
  std::map<std::pair<std::wstring, std::wstring>, std::optional<std::uint64_t>> own_;
  batch_callback deliver_;
};

class RegistryAccessor::watching_data {
 public:
  // Starts watching root\store_path (64-bit view) with a quiet interval of 250 ms, at most 2500 ms.
  watching_data(HKEY root, const std::wstring& store_path,
                registry_accessor_value_change_detection::batch_callback deliver);
  registry_accessor_value_change_detection& detection() { return detection_; }

 private:
  registry_accessor_value_change_detection detection_;
  registry::registry_change_watcher watcher_;  // destroyed first
};

}  // namespace plx::settings_accessor
