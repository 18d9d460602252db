// One notification of a watched key: the key opened for it, an auto-reset event the registry signals, and the
// task library's thread-pool wait on that event, which reports the slot's id to the watcher and is then spent
// until the watch thread arms the slot again. Ids are unique for the life of the process, so a signal that
// outlives its slot can never be taken for another slot's.
//
// Thread safety: arm and destruction on the watch thread; the wait's callback runs on a thread-pool thread and
// only calls the watcher's signal queue. Destruction cancels the wait and waits for a callback in progress
// (except while the process is ending, when the wait is left alone).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "system/registry/change_watcher.h"
#include "tasks/processor/tasks_module.h"

namespace plx::registry {

class registry_change_watcher::notification_slot final : public tasklib::wait_for_object_callback_ifc {
 public:
  using signalled = std::function<void(std::uint64_t)>;
  // Opens `path` below `parent` (the parent itself for an empty path) with the watcher's access and creates
  // the event. Raises the registry exceptions, or plx::exceptions::error "Call to CreateEvent failed".
  notification_slot(HKEY parent, const std::wstring& path, signalled on_signal);
  ~notification_slot() override;
  notification_slot(const notification_slot&) = delete;
  notification_slot& operator=(const notification_slot&) = delete;

  // Asks the registry for one notification of `filter` on the key and waits for it on the thread pool.
  // Raises the registry exceptions (a deleted key: deleted_key).
  void arm(DWORD filter);

  std::uint64_t id() const noexcept { return id_; }
  const notify_key& key() const noexcept { return key_; }

  std::shared_ptr<tasklib::task_ifc> complete(bool timed_out) override;

 private:
  void disarm() noexcept;

  const std::uint64_t id_;
  notify_key key_;
  HANDLE event_ = nullptr;
  HANDLE wait_ = nullptr;
  signalled on_signal_;
};

}  // namespace plx::registry
