#include "settings/lite/defaults_map.h"

#include <mutex>

namespace plx::settings {

DefaultsMap::DefaultsMap() : values_(8) { values_.max_load_factor(1.0f); }

bool DefaultsMap::Insert(const settings_lite::PropertyPath& path, settings_lite::Value value) {
  value.isDefault = true;
  const std::wstring key = key_of(path);
  const std::unique_lock<std::shared_mutex> guard(lock_);
  return values_.try_emplace(key, std::move(value)).second;
}

bool DefaultsMap::Set(const settings_lite::PropertyPath& path, settings_lite::Value value) {
  value.isDefault = true;
  const std::wstring key = key_of(path);
  const std::unique_lock<std::shared_mutex> guard(lock_);
  const auto [where, inserted] = values_.insert_or_assign(key, std::move(value));
  return !inserted;
}

bool DefaultsMap::Remove(const settings_lite::PropertyPath& path) {
  const std::wstring key = key_of(path);
  const std::unique_lock<std::shared_mutex> guard(lock_);
  return values_.erase(key) != 0;
}

std::optional<settings_lite::Value> DefaultsMap::Find(const settings_lite::PropertyPath& path) const {
  const std::wstring key = key_of(path);
  const std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::size_t DefaultsMap::Size() const {
  const std::shared_lock<std::shared_mutex> guard(lock_);
  return values_.size();
}

}  // namespace plx::settings
