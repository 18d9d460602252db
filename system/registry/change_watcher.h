// The registry change watcher: watches a key and every key below it and tells an observer which key's sub-keys
// or values changed. The system's notification reports only that something changed in one key, so the watcher
// keeps one node per key of the tree, each with two one-shot notifications (sub-key names, values) whose
// events the task library's thread-pool waits watch. A fired wait only records itself in the signal queue;
// the watcher's own thread processes the queue in batches, once the registry has been quiet for the quiet
// period (or at least every maximum wait), follows keys created and deleted below the root, restores a node
// whose key was deleted and re-created, and keeps looking for a root that is missing, also after the whole
// tree was deleted.
//
// Thread safety: start, stop and destruction come from the owner's thread and are serialised by the control
// mutex; the thread-pool callbacks touch only the signal queue, under its mutex; nodes, registry access and
// observer calls run on the watch thread alone, so the observer is never called concurrently by one watcher.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log/logger.h"
#include "system/registry/key.h"

namespace plx::registry {

// What the watcher reports. The keys handed over belong to the watcher and are valid only during the call.
class registry_change_observer_intf {
 public:
  virtual ~registry_change_observer_intf() = default;
  // The tree was (re-)registered; `notify` is clear for the first registration of a run.
  virtual void load_root(const notify_key& root, bool notify) = 0;
  // The values of the key at `path` (relative to the root, empty for the root) changed.
  virtual void values_changed(const std::wstring& path, const notify_key& key) = 0;
  virtual void key_added(const std::wstring& path, const notify_key& key) = 0;
  virtual void key_removed(const std::wstring& path) = 0;
};

class registry_change_watcher {
 public:
  // Times in milliseconds of the machine clock. The observer is not owned and must outlive the watcher.
  // Raises plx::exceptions::error "Call to CreateEvent failed" with the last error.
  registry_change_watcher(key_path root, registry_change_observer_intf& observer,
                          std::shared_ptr<log::ILogger> logger, std::int64_t quiet_period_ms,
                          std::int64_t maximum_wait_ms);
  ~registry_change_watcher();
  registry_change_watcher(const registry_change_watcher&) = delete;
  registry_change_watcher& operator=(const registry_change_watcher&) = delete;

  // Starts the watch thread (once) and waits a moment for its first registration; answers whether it runs.
  bool start();
  // Ends the watch thread and drops every node; the watcher is not started again.
  void stop();

  // Set after every batch (manual reset; reset when the thread starts).
  HANDLE batch_done_event() const noexcept { return batch_done_; }

 private:
  class notification_slot;
  struct watch_node {
    std::wstring path;
    std::unique_ptr<notification_slot> names;   // slot A
    std::unique_ptr<notification_slot> values;  // slot B
  };
  using node_list = std::vector<watch_node>;

  // Signal queue.
  void on_wait_signalled(std::uint64_t slot_id);
  bool wait_for_signals(std::int64_t quiet_period_ms, std::int64_t maximum_wait_ms);
  void run();

  // Nodes (watch thread only).
  void add_node(const std::wstring& path, bool initial);
  void register_node(HKEY root_handle, const std::wstring& path);
  watch_node make_node(HKEY root_handle, const std::wstring& path);
  key_path node_key(const std::wstring& path) const;
  bool process_change_event(std::size_t node_index, std::uint64_t slot_id);
  void on_subkeys_changed(std::size_t node_index);
  void on_values_changed(std::size_t node_index);
  void remove_node(std::size_t node_index);
  bool restore_node(std::size_t node_index);
  bool has_node(const std::wstring& path) const;
  bool has_root_node() const;
  void clear_nodes();

  std::int64_t quiet_period_ms_;
  std::int64_t maximum_wait_ms_;
  key_path root_;
  std::thread thread_;
  std::mutex control_;
  HANDLE batch_done_ = nullptr;
  std::mutex queue_lock_;
  ULONGLONG last_signal_ms_ = 0;
  std::vector<std::uint64_t> signals_;
  HANDLE stop_ = nullptr;
  node_list* nodes_ = nullptr;
  registry_change_observer_intf& observer_;
  std::shared_ptr<log::ILogger> logger_;
  std::mutex started_lock_;  // the started event outlives neither start nor a late thread's use of it
  HANDLE started_ = nullptr;
  bool has_started_event_ = false;
};

}  // namespace plx::registry
