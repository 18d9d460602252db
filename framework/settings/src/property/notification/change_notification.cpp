#include "framework/settings/src/property/notification/change_notification.h"

#include <algorithm>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "framework/settings/src/property/settings_module.h"
#include "routing/cross_product/full_paths.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "6C2B0104", line); }

PropertyPath typed_copy(const PropertyPath& path) { return PropertyPath(path.Text()); }

constexpr const char* k_announce_event = "app.settings.AnnounceRegisteredNotifications";
constexpr const char* k_announce_value_event = "app.settings.AnnounceRegisteredNotifications2";

void broadcast_announcement(const char* event, const std::vector<PropertyPath>& paths) {
  settings_lite::WStringList texts;
  texts.reserve(paths.size());
  for (const PropertyPath& path : paths) texts.push_back(path.Text());
  BroadcastEventPayload<AnnounceTuple>(event, AnnounceTuple{std::move(texts)});
}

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

void ChangeNotification::CheckWatchable(const PropertyPath& path) {
  if (!IsWatchedStore(path.GetStoreType())) {
    throw exceptions::property_error(87, "Cannot watch changes in requested store");
  }
}

template <class Filter>
PropertyChangedConnection ChangeNotification::connect(const std::shared_ptr<signal<Filter>>& target,
                                                      std::shared_ptr<Filter> added) {
  {
    const std::lock_guard<std::mutex> guard(target->lock);
    target->filters.push_back(added);
  }
  return tasklib::make_reg_cookie([target, added] {
    added->Close();
    const std::lock_guard<std::mutex> guard(target->lock);
    std::erase(target->filters, added);
  });
}

PropertyChangedConnection ChangeNotification::RegisterText(const PropertyPath& path, TextChangeHandler handler) {
  CheckWatchable(path);
  add(text_list_, path);
  return connect(text_signal_, std::make_shared<TextChangeFilter>(path, std::move(handler)));
}

PropertyChangedConnection ChangeNotification::RegisterValue(const PropertyPath& path, ValueChangeHandler handler) {
  CheckWatchable(path);
  add(value_list_, path);
  return connect(value_signal_, std::make_shared<ValueChangeFilter>(path, std::move(handler)));
}

void ChangeNotification::EmitText(const std::wstring& text) {
  for (const auto& filter : text_signal_->snapshot()) (*filter)(text);
}

void ChangeNotification::EmitValue(const PropertyPath& path, const settings_lite::Value& value) {
  for (const auto& filter : value_signal_->snapshot()) (*filter)(path, value);
}

std::vector<PropertyPath> ChangeNotification::TextPaths() const {
  const std::shared_lock<std::shared_mutex> guard(text_list_.lock);
  return text_list_.paths;
}

std::vector<PropertyPath> ChangeNotification::ValuePaths() const {
  const std::shared_lock<std::shared_mutex> guard(value_list_.lock);
  return value_list_.paths;
}

// The module's side of change notification.

PropertyChangedConnection SettingsModule::RegisterPropertyChanged(const PropertyPath& path, TextChangeHandler handler) {
  WarnIfObsoleteRegistration(path, "RegisterPropertyChanged");
  ChangeNotification::CheckWatchable(path);
  if (mode_.load() & Client) broadcast_announcement(k_announce_event, {PropertyPath(path.ValidText())});
  return notification_.RegisterText(path, std::move(handler));
}

PropertyChangedConnection SettingsModule::RegisterPropertyChanged2(const PropertyPath& path,
                                                                   ValueChangeHandler handler) {
  WarnIfObsoleteRegistration(path, "RegisterPropertyChanged2");
  ChangeNotification::CheckWatchable(path);
  if (mode_.load() & Client) broadcast_announcement(k_announce_value_event, {PropertyPath(path.ValidText())});
  return notification_.RegisterValue(path, std::move(handler));
}

void SettingsModule::AnnounceRegisteredNotifications() {
  broadcast_announcement(k_announce_event, notification_.TextPaths());
  broadcast_announcement(k_announce_value_event, notification_.ValuePaths());
}

void SettingsModule::OnPropertyChanged(settings_accessor::ChangeType type, const settings_lite::PropertyPath& path,
                                       const settings_lite::Value& value) {
  ChangeNotices notices = dispatcher_.PrepareChangeNotices(static_cast<std::int32_t>(type), PropertyPath(path.Text()),
                                                           value);
  if (!notification_.HasRegistrations()) return;
  tasklib::submit(*tasks_, tasklib::GetTaskProcessor(), "plx::settings::SettingsModule::OnPropertyChanged",
                  [this, notices = std::move(notices)] {
                    tasklib::this_task::throw_if_cancelled();
                    if (notices.first.deliver) {
                      notify(notices.first.path, notices.first.value.value_or(settings_lite::Value()));
                    }
                    if (notices.second) {
                      notify(notices.second->path, notices.second->value.value_or(settings_lite::Value()));
                    }
                  });
}

void SettingsModule::notify(const PropertyPath& path, const settings_lite::Value& value) {
  const int wish = notification_.Wish(path);
  if (wish == 0) return;
  const bool owns_stores = (mode_.load() & (Local | Server)) != 0;
  if (wish == 2) {
    if (notification_.HasValueHandlers()) notification_.EmitValue(path, value);
    if (owns_stores) {
      try {
        BroadcastEventPayload<ChangeValueTuple>("app.settings.PropertyChangedValue",
                                                ChangeValueTuple{path.ValidText(), value.value});
      } catch (const exceptions::error& error) {
        log::Warning(site(__LINE__), error, "Could not broadcast property change event for path '{}'", path.Text());
      }
    }
  }
  if (notification_.HasTextHandlers()) notification_.EmitText(path.Text());
  if (owns_stores) {
    try {
      binding::send_generic_event("app.settings.PropertyChanged", path.Text(), {});
    } catch (const exceptions::error& error) {
      log::Warning(site(__LINE__), error, "Could not broadcast string property change event for path '{}'",
                   path.Text());
    }
  }
}

void SettingsModule::ReceivedValueChange(const std::wstring& text, const settings_lite::ValueVariant& value) {
  if (!notification_.HasValueHandlers()) return;
  settings_lite::Value received;
  received.value = value;
  notification_.EmitValue(PropertyPath(text), received);
}

void SettingsModule::ReceivedTextChange(const std::wstring& text) {
  if (notification_.HasTextHandlers()) notification_.EmitText(text);
}

}  // namespace plx::settings
