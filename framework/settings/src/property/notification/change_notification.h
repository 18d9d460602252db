// Change notification: the two lists of registered paths (text and value flavour) and the two change
// signals, each a list of change filters. A list keeps no entry that a broader entry covers; a registration
// stays in its list after its connection is released. The settings module's notification operations (the
// registrations with their announcements, the dispatch of store changes as tasks, the change events on the
// bus and the changes a server reports) are defined with this class, in change_notification.cpp.
//
// Threading: any thread. Each list has a reader/writer lock; each filter a gate: releasing a connection
// waits for a call running on another thread, returns at once inside its own handler, and no call follows.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "framework/settings/src/property/notification/change_filters.h"
#include "framework/settings/src/property/settings.h"

namespace plx::settings {

class ChangeNotification {
 public:
  // 2 when a value handler's list covers the path, else 1 for a text handler's list, else 0; always 0 for
  // stores other than pxcfg, pxdef, mem and rescfg.
  int Wish(const PropertyPath& path) const;
  bool HasRegistrations() const;

  // property_error 87 "Cannot watch changes in requested store" outside pxcfg, pxdef, mem and rescfg.
  static void CheckWatchable(const PropertyPath& path);
  // Adds the path to its list and connects a filter of it to the signal.
  PropertyChangedConnection RegisterText(const PropertyPath& path, TextChangeHandler handler);
  PropertyChangedConnection RegisterValue(const PropertyPath& path, ValueChangeHandler handler);

  // Raise a signal: every connected filter decides on its own pattern.
  bool HasTextHandlers() const { return text_signal_->connected(); }
  bool HasValueHandlers() const { return value_signal_->connected(); }
  void EmitText(const std::wstring& text);
  void EmitValue(const PropertyPath& path, const settings_lite::Value& value);

  std::vector<PropertyPath> TextPaths() const;
  std::vector<PropertyPath> ValuePaths() const;
  // Adds announced paths (another process's registrations).
  void AddTextPath(const PropertyPath& path) { add(text_list_, path); }
  void AddValuePath(const PropertyPath& path) { add(value_list_, path); }

 private:
  struct path_list {
    mutable std::shared_mutex lock;
    std::vector<PropertyPath> paths;
  };
  template <class Filter>
  struct signal {
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Filter>> filters;

    bool connected() const {
      const std::lock_guard<std::mutex> guard(lock);
      return !filters.empty();
    }
    std::vector<std::shared_ptr<Filter>> snapshot() const {
      const std::lock_guard<std::mutex> guard(lock);
      return filters;
    }
  };

  static void add(path_list& list, const PropertyPath& path);
  static bool covers(const path_list& list, const PropertyPath& path);
  template <class Filter>
  static PropertyChangedConnection connect(const std::shared_ptr<signal<Filter>>& target,
                                           std::shared_ptr<Filter> added);

  path_list text_list_;
  path_list value_list_;
  // Shared with the connections, which may outlive the module.
  std::shared_ptr<signal<TextChangeFilter>> text_signal_ = std::make_shared<signal<TextChangeFilter>>();
  std::shared_ptr<signal<ValueChangeFilter>> value_signal_ = std::make_shared<signal<ValueChangeFilter>>();
};

// pxcfg, pxdef, mem and rescfg: the stores whose changes are notified and cached.
bool IsWatchedStore(std::int32_t type);

}  // namespace plx::settings
