// Local change notification: the two lists of registered paths (text and value flavour), the handlers
// registered for them, and the delivery of one change to the handlers whose pattern matches it. A list keeps
// no entry that a broader entry covers; a registration stays in its list after its connection is released.
//
// Threading: any thread. Each list has a reader/writer lock; each handler a lock of its own that it holds
// shared while it runs, so releasing a connection waits for a running call and no call follows it.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "framework/settings/src/property/settings.h"

namespace plx::settings {

class ChangeNotification {
 public:
  // 2 when a value handler's list covers the path, else 1 for a text handler's list, else 0; always 0 for
  // stores other than pxcfg, pxdef, mem and rescfg.
  int Wish(const PropertyPath& path) const;
  bool HasRegistrations() const;

  // property_error 87 "Cannot watch changes in requested store" outside pxcfg, pxdef, mem and rescfg.
  PropertyChangedConnection RegisterText(const PropertyPath& path, TextChangeHandler handler);
  PropertyChangedConnection RegisterValue(const PropertyPath& path, ValueChangeHandler handler);

  // Calls the matching handlers: value handlers then text handlers when the value list covers the path,
  // text handlers alone when only the text list does. True when the value flavour was notified.
  bool Notify(const PropertyPath& path, const settings_lite::Value& value);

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
  struct slot {
    PropertyPath pattern;
    TextChangeHandler text;
    ValueChangeHandler value;
    std::shared_mutex running;
    bool connected = true;
  };
  struct signal {
    std::mutex lock;
    std::vector<std::shared_ptr<slot>> slots;
  };

  static void add(path_list& list, const PropertyPath& path);
  static bool covers(const path_list& list, const PropertyPath& path);
  static PropertyChangedConnection connect(const std::shared_ptr<signal>& target, std::shared_ptr<slot> added);
  static std::vector<std::shared_ptr<slot>> slots_of(signal& source);

  path_list text_list_;
  path_list value_list_;
  // Shared with the connections, which may outlive the module.
  std::shared_ptr<signal> text_signal_ = std::make_shared<signal>();
  std::shared_ptr<signal> value_signal_ = std::make_shared<signal>();
};

// pxcfg, pxdef, mem and rescfg: the stores whose changes are notified and cached.
bool IsWatchedStore(std::int32_t type);

}  // namespace plx::settings
