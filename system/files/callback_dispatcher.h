// The delivery of one watched file's changes to its owner's callback: off the watcher's notification path,
// on task-library tasks, with bursts of "modified" coalesced. A "modified" waits 2 ms for more; a further one
// in that time postpones the delivery by another 2 ms, at most twice (three delays in all). Any other kind
// drops the waiting "modified" and is delivered at once.
//
// Thread safety: on_change from the watcher's task thread (one at a time); the owner's callback runs on
// global-processor threads, never under the dispatcher's mutex, and calls may overlap. The destructor
// cancels and waits for every delivery.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "system/files/watcher_change_type.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::files {

class callback_dispatcher {
 public:
  using callback_type = std::function<void(WatcherChangeType)>;

  explicit callback_dispatcher(callback_type callback);
  ~callback_dispatcher();
  callback_dispatcher(const callback_dispatcher&) = delete;
  callback_dispatcher& operator=(const callback_dispatcher&) = delete;

  // The directory callback of the file `watched`: changes of other names are ignored.
  void on_change(std::wstring_view watched, std::wstring_view name, WatcherChangeType kind);

 private:
  struct state_data {
    bool again = false;
    bool delivering = false;
    std::int32_t delay_count = 0;
  };

  // Delayed delivery; called with mutex_ held.
  void schedule(WatcherChangeType kind, state_data& state);
  void submit(WatcherChangeType kind);
  void deliver(WatcherChangeType kind);
  void call(WatcherChangeType kind) noexcept;

  callback_type callback_;
  std::shared_ptr<tasklib::task_container> container_;
  std::mutex mutex_;
  state_data state_;
  tasklib::atomic_shared_ptr<tasklib::basic_task> scheduled_;
};

}  // namespace plx::files
