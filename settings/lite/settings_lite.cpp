#include "settings/lite/settings_lite.h"

#include <mutex>

#include "framework/exceptions/exceptions.h"

namespace plx::settings_lite {

SettingsLite::SettingsLite() {
  storages_.SetChangeFunction([this](settings_accessor::ChangeType type, const PropertyPath& path, const Value& value) {
    Dispatch(type, path, value);
  });
  defaults_.SetNormalizer([this](const PropertyPath& path) { return NormalizePath(path); });
}

void SettingsLite::AddSchemeAlias(std::wstring_view scheme, std::wstring_view alias) {
  const std::unique_lock<std::shared_mutex> guard(scheme_alias_lock_);
  scheme_aliases_.insert_or_assign(std::wstring(alias), std::wstring(scheme));
}

void SettingsLite::AddLocationAlias(std::wstring_view scheme, std::wstring_view alias, std::wstring_view location) {
  const std::unique_lock<std::shared_mutex> guard(location_alias_lock_);
  location_aliases_[std::wstring(scheme)].insert_or_assign(std::wstring(alias), std::wstring(location));
}

PropertyPath SettingsLite::NormalizePath(const PropertyPath& path) const {
  const std::shared_lock<std::shared_mutex> schemes(scheme_alias_lock_);
  const std::shared_lock<std::shared_mutex> locations(location_alias_lock_);
  std::wstring_view scheme = path.Scheme();
  if (const auto found = scheme_aliases_.find(scheme); found != scheme_aliases_.end()) scheme = found->second;
  std::wstring_view location = path.Location();
  if (const auto inner = location_aliases_.find(scheme); inner != location_aliases_.end()) {
    if (const auto found = inner->second.find(location); found != inner->second.end()) location = found->second;
  }
  return PropertyPath(scheme, location, path.Section(), path.Key());
}

std::shared_ptr<settings_accessor::AccessorBase> SettingsLite::StorageOf(const PropertyPath& normalized) {
  return storages_.GetStorage(normalized.Scheme(), normalized.Location());
}

std::optional<Value> SettingsLite::GetProperty(const PropertyPath& path) {
  const PropertyPath normalized = NormalizePath(path);
  const auto accessor = StorageOf(normalized);
  if (!accessor) throw exceptions::property_error("could not create accessor");
  if (auto value = accessor->Read(normalized.Section(), normalized.Key())) return value;
  return defaults_.Find(normalized);
}

// Writes, deletions and listings on a scheme whose creator made no accessor fail the same way as reads.
void SettingsLite::SetProperty(const PropertyPath& path, const Value& value) {
  const PropertyPath normalized = NormalizePath(path);
  const auto accessor = StorageOf(normalized);
  if (!accessor) throw exceptions::property_error("could not create accessor");
  accessor->Write(normalized.Section(), normalized.Key(), value);
}

void SettingsLite::DeleteProperty(const PropertyPath& path) {
  const PropertyPath normalized = NormalizePath(path);
  const auto accessor = StorageOf(normalized);
  if (!accessor) throw exceptions::property_error("could not create accessor");
  if (path.Key().empty()) {
    accessor->DeleteSection(normalized.Section());
  } else {
    accessor->DeleteValue(normalized.Section(), normalized.Key());
  }
}

std::vector<PropertyPath> SettingsLite::EnumerateProperties(const PropertyPath& path) {
  const PropertyPath normalized = NormalizePath(path);
  const auto accessor = StorageOf(normalized);
  if (!accessor) throw exceptions::property_error("could not create accessor");
  std::vector<PropertyPath> paths;
  for (const std::wstring& name : accessor->Enumerate(normalized.Section())) {
    paths.emplace_back(path.Scheme(), path.Location(), path.Section(), name);
  }
  return paths;
}

void SettingsLite::AddSubscription(Subscription* subscription) {
  const std::unique_lock<std::shared_mutex> guard(subscriptions_lock_);
  subscriptions_.insert(subscription);
}

void SettingsLite::RemoveSubscription(Subscription* subscription) {
  const std::unique_lock<std::shared_mutex> guard(subscriptions_lock_);
  subscriptions_.erase(subscription);
}

void SettingsLite::Dispatch(settings_accessor::ChangeType type, const PropertyPath& path, const Value& value) {
  const std::shared_lock<std::shared_mutex> guard(subscriptions_lock_);
  for (Subscription* subscription : subscriptions_) {
    if (path.Matches(subscription->pattern)) subscription->callback(type, path, value);
  }
}

}  // namespace plx::settings_lite
