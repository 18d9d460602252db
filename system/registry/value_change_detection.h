// Registry value change detection: the change watcher's observer that turns "something changed in this key"
// into one report per added, modified or removed value. It caches, for every key of the watched tree, the
// names of its values with the XXH64 hash (seed 0) of each value's data bytes; the type is not hashed, so a
// change of type that keeps the bytes goes unnoticed. A re-registration of the tree compares with the cache
// instead of loading the tree a second time, so it reports only what changed while nothing was watched.
//
// Thread safety: none needed; the watcher calls it on its watch thread only, and the callback runs there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log/logger.h"
#include "system/registry/change_watcher.h"
#include "system/registry/value_queries.h"

namespace plx::registry {

enum class change_type { added = 0, removed = 1, modified = 2 };

class registry_value_change_detection : public registry_change_observer_intf {
 public:
  // (change, key path relative to the watched root, value name, the value; empty for a removed one)
  using callback = std::function<void(change_type, const std::wstring&, const std::wstring&, const raw_value_view&)>;

  registry_value_change_detection(callback on_change, std::shared_ptr<log::ILogger> logger);
  ~registry_value_change_detection() override;

  void load_root(const notify_key& root, bool notify) override;
  void values_changed(const std::wstring& path, const notify_key& key) override;
  void key_added(const std::wstring& path, const notify_key& key) override;
  void key_removed(const std::wstring& path) override;

 protected:
  // Calls the callback; what it raises is logged and swallowed, so a walk in progress goes on.
  void notify(change_type change, const std::wstring& path, const std::wstring& name, const raw_value_view& value);

 private:
  struct value_data {
    std::wstring name;
    std::uint64_t hash = 0;
  };
  struct key_data {
    std::wstring path;
    std::vector<value_data> values;  // sorted by name, ordinal
  };

  key_data* find_key(const std::wstring& path);
  // Caches the key and every key below it; with `seen`, collects their paths.
  void load_key(HKEY handle, bool notify, const std::wstring& path, std::vector<std::wstring>* seen);
  // Reports the differences between the cache and the key (`notify` clear: only updates the cache).
  void compare_key(key_data& cached, HKEY handle, bool notify);
  void forget_keys(const std::function<bool(const key_data&)>& gone, bool notify);

  std::vector<key_data> keys_;  // sorted by path, ordinal
  callback callback_;
  std::shared_ptr<log::ILogger> logger_;
};

}  // namespace plx::registry
