#include "system/registry/value_change_detection.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <xxhash.h>

#include "base/log/front_end.h"

namespace plx::registry {
namespace {

constexpr const char* k_component = "registry";
constexpr const char* k_source = "C27D5E19";

std::uint64_t hash_of(const raw_value_view& value) {
  return XXH64(value.data, value.data ? value.size : 0, 0);
}

std::wstring child_path(const std::wstring& parent, const std::wstring& name) {
  return parent.empty() ? name : parent + L'\\' + name;
}

template <class List, class Name>
auto lower_bound_by_name(List& list, const Name& name) {
  return std::lower_bound(list.begin(), list.end(), name,
                          [](const auto& entry, const Name& wanted) { return entry.name < wanted; });
}

}  // namespace

registry_value_change_detection::registry_value_change_detection(callback on_change,
                                                                 std::shared_ptr<log::ILogger> logger)
    : callback_(std::move(on_change)), logger_(std::move(logger)) {}

registry_value_change_detection::~registry_value_change_detection() {
  logger_.reset();
  callback_ = nullptr;
}

void registry_value_change_detection::notify(change_type change, const std::wstring& path, const std::wstring& name,
                                             const raw_value_view& value) {
  try {
    callback_(change, path, name, value);
  } catch (const std::exception& e) {
    log::Error(log::LogSite(k_component, k_source, __LINE__), e,
               "Exception caught while distributing registry change notification");
  }
}

registry_value_change_detection::key_data* registry_value_change_detection::find_key(const std::wstring& path) {
  const auto found = std::lower_bound(keys_.begin(), keys_.end(), path,
                                      [](const key_data& entry, const std::wstring& wanted) { return entry.path < wanted; });
  return found != keys_.end() && found->path == path ? &*found : nullptr;
}

void registry_value_change_detection::load_root(const notify_key& root, bool notify) {
  std::vector<std::wstring> seen;
  load_key(root.get(), notify, std::wstring(), &seen);
  std::sort(seen.begin(), seen.end());
  // Keys that went away while the tree was not registered.
  forget_keys([&](const key_data& entry) { return !std::binary_search(seen.begin(), seen.end(), entry.path); },
              notify);
}

void registry_value_change_detection::values_changed(const std::wstring& path, const notify_key& key) {
  if (key_data* cached = find_key(path)) {
    compare_key(*cached, key.get(), true);
  } else if (key_vessel(key.get(), false).exists()) {
    load_key(key.get(), true, path, nullptr);
  }
}

void registry_value_change_detection::key_added(const std::wstring& path, const notify_key& key) {
  if (key_data* cached = find_key(path)) {
    compare_key(*cached, key.get(), true);
  } else {
    load_key(key.get(), true, path, nullptr);
  }
}

void registry_value_change_detection::key_removed(const std::wstring& path) {
  const std::wstring prefix = path + L'\\';
  const auto below = [&](const key_data& entry) {
    return entry.path == path || entry.path.compare(0, prefix.size(), prefix) == 0;
  };
  if (std::none_of(keys_.begin(), keys_.end(), below)) {
    log::WriteFormatted(log::level::warning, log::LogSite(k_component, k_source, __LINE__),
                        L"none of the cached keys matched for deletion of {}", path);
    return;
  }
  forget_keys(below, true);
}

void registry_value_change_detection::forget_keys(const std::function<bool(const key_data&)>& gone, bool notify) {
  const auto first = std::stable_partition(keys_.begin(), keys_.end(),
                                           [&](const key_data& entry) { return !gone(entry); });
  if (notify) {
    for (auto entry = first; entry != keys_.end(); ++entry) {
      for (const value_data& value : entry->values) this->notify(change_type::removed, entry->path, value.name, {});
    }
  }
  keys_.erase(first, keys_.end());
}

void registry_value_change_detection::load_key(HKEY handle, bool notify, const std::wstring& path,
                                               std::vector<std::wstring>* seen) {
  if (seen) seen->push_back(path);
  if (key_data* cached = find_key(path)) {
    // Known already (a re-registration, or a key created again): only the differences count.
    compare_key(*cached, handle, notify);
  } else {
    key_data fresh{path, {}};
    walk_all_values_custom(key_vessel(handle, false), [&](const std::wstring& name, const raw_value_view& value, bool&) {
      fresh.values.insert(lower_bound_by_name(fresh.values, name), value_data{name, hash_of(value)});
      if (notify) this->notify(change_type::added, path, name, value);
    });
    const auto place = std::lower_bound(keys_.begin(), keys_.end(), path,
                                        [](const key_data& entry, const std::wstring& wanted) { return entry.path < wanted; });
    keys_.insert(place, std::move(fresh));
  }
  for (const std::wstring& name : key_vessel(handle, false).enum_subkeys()) {
    const notify_key child = open_subkey(handle, name);
    load_key(child.get(), notify, child_path(path, name), seen);
  }
}

void registry_value_change_detection::compare_key(key_data& cached, HKEY handle, bool notify) {
  std::vector<std::wstring> seen;
  walk_all_values_custom(key_vessel(handle, false), [&](const std::wstring& name, const raw_value_view& value, bool&) {
    const std::uint64_t hash = hash_of(value);
    const auto found = lower_bound_by_name(cached.values, name);
    if (found != cached.values.end() && found->name == name) {
      if (found->hash != hash) {
        found->hash = hash;
        if (notify) this->notify(change_type::modified, cached.path, name, value);
      }
    } else {
      cached.values.insert(found, value_data{name, hash});
      if (notify) this->notify(change_type::added, cached.path, name, value);
    }
    seen.insert(std::lower_bound(seen.begin(), seen.end(), name), name);
  });
  if (seen.size() == cached.values.size()) return;
  std::vector<value_data> kept;
  kept.reserve(seen.size());
  for (value_data& entry : cached.values) {
    if (std::binary_search(seen.begin(), seen.end(), entry.name)) {
      kept.push_back(std::move(entry));
    } else if (notify) {
      this->notify(change_type::removed, cached.path, entry.name, {});
    }
  }
  cached.values = std::move(kept);
}

}  // namespace plx::registry
