#include "framework/settings/src/property/change_notification.h"

#include <algorithm>

#include "framework/exceptions/exceptions.h"

namespace plx::settings {

namespace {

PropertyPath typed_copy(const PropertyPath& path) { return PropertyPath(path.Text()); }

}  // namespace

bool IsWatchedStore(std::int32_t type) {
  return type == ConfigurationStore || type == DefinitionStore || type == MemoryStore ||
         type == ResourceConfigurationStore;
}

void ChangeNotification::add(path_list& list, const PropertyPath& path) {
  const std::unique_lock<std::shared_mutex> guard(list.lock);
  std::erase_if(list.paths, [&path](const PropertyPath& entry) {
    const bool same = SameTextNoCase(entry.Text(), path.Text()) && entry.GetStoreType() == path.GetStoreType();
    return !same && entry.IsWithin(path);
  });
  for (const PropertyPath& entry : list.paths) {
    if (path.IsWithin(entry)) return;
  }
  list.paths.push_back(typed_copy(path));
}

bool ChangeNotification::covers(const path_list& list, const PropertyPath& path) {
  const std::shared_lock<std::shared_mutex> guard(list.lock);
  return std::any_of(list.paths.begin(), list.paths.end(),
                     [&path](const PropertyPath& entry) { return entry.Matches(path); });
}

int ChangeNotification::Wish(const PropertyPath& path) const {
  if (!IsWatchedStore(path.GetStoreType())) return 0;
  if (covers(value_list_, path)) return 2;
  if (covers(text_list_, path)) return 1;
  return 0;
}

bool ChangeNotification::HasRegistrations() const {
  {
    const std::shared_lock<std::shared_mutex> guard(text_list_.lock);
    if (!text_list_.paths.empty()) return true;
  }
  const std::shared_lock<std::shared_mutex> guard(value_list_.lock);
  return !value_list_.paths.empty();
}

PropertyChangedConnection ChangeNotification::connect(const std::shared_ptr<signal>& target,
                                                      std::shared_ptr<slot> added) {
  {
    const std::lock_guard<std::mutex> guard(target->lock);
    target->slots.push_back(added);
  }
  return tasklib::make_reg_cookie([target, added] {
    {
      const std::unique_lock<std::shared_mutex> running(added->running);
      added->connected = false;
    }
    const std::lock_guard<std::mutex> guard(target->lock);
    std::erase(target->slots, added);
  });
}

std::vector<std::shared_ptr<ChangeNotification::slot>> ChangeNotification::slots_of(signal& source) {
  const std::lock_guard<std::mutex> guard(source.lock);
  return source.slots;
}

PropertyChangedConnection ChangeNotification::RegisterText(const PropertyPath& path, TextChangeHandler handler) {
  if (!IsWatchedStore(path.GetStoreType())) {
    throw exceptions::property_error(87, "Cannot watch changes in requested store");
  }
  add(text_list_, path);
  auto added = std::make_shared<slot>();
  added->pattern = typed_copy(path);
  added->text = std::move(handler);
  return connect(text_signal_, std::move(added));
}

PropertyChangedConnection ChangeNotification::RegisterValue(const PropertyPath& path, ValueChangeHandler handler) {
  if (!IsWatchedStore(path.GetStoreType())) {
    throw exceptions::property_error(87, "Cannot watch changes in requested store");
  }
  add(value_list_, path);
  auto added = std::make_shared<slot>();
  added->pattern = typed_copy(path);
  added->value = std::move(handler);
  return connect(value_signal_, std::move(added));
}

bool ChangeNotification::Notify(const PropertyPath& path, const settings_lite::Value& value) {
  if (!IsWatchedStore(path.GetStoreType())) return false;
  const bool value_flavour = covers(value_list_, path);
  if (!value_flavour && !covers(text_list_, path)) return false;
  if (value_flavour) {
    for (const auto& s : slots_of(*value_signal_)) {
      const std::shared_lock<std::shared_mutex> running(s->running);
      if (s->connected && s->pattern.Matches(path)) s->value(path, value);
    }
  }
  for (const auto& s : slots_of(*text_signal_)) {
    const std::shared_lock<std::shared_mutex> running(s->running);
    if (s->connected && s->pattern.Matches(path)) s->text(path.Text());
  }
  return value_flavour;
}

std::vector<PropertyPath> ChangeNotification::TextPaths() const {
  const std::shared_lock<std::shared_mutex> guard(text_list_.lock);
  return text_list_.paths;
}

std::vector<PropertyPath> ChangeNotification::ValuePaths() const {
  const std::shared_lock<std::shared_mutex> guard(value_list_.lock);
  return value_list_.paths;
}

}  // namespace plx::settings
