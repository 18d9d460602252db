#include "settings/lite/property_defaults.h"

#include <mutex>

namespace plx::settings_lite {

bool PropertyDefaults::Set(const PropertyPath& path, Value value) {
  value.isDefault = true;
  const std::wstring key = key_of(path);
  const std::unique_lock<std::shared_mutex> guard(lock_);
  const auto [where, inserted] = values_.insert_or_assign(key, std::move(value));
  return !inserted;
}

std::optional<Value> PropertyDefaults::Find(const PropertyPath& path) const {
  const std::wstring key = key_of(path);
  const std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace plx::settings_lite
