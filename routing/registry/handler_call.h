// The per-handler lock held shared around one call of a handler, with the mark its unregistration sets while
// holding it exclusively, so that no call that takes the lock after the unregistration reaches the handler
// even while another thread still holds the callable. Each thread remembers which per-handler locks it holds
// this way, so that unregistering a handler from inside its own call does not wait for itself.
//
// Threading: a guard belongs to the thread that made it.
#pragma once

#include <atomic>
#include <memory>

#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::impl {

struct handler_lock {
  threading::recursive_shared_mutex mutex;
  std::atomic<bool> unregistered{false};
};

class handler_call {
 public:
  explicit handler_call(const std::shared_ptr<handler_lock>& lock);
  ~handler_call();
  handler_call(const handler_call&) = delete;
  handler_call& operator=(const handler_call&) = delete;

  // Whether the calling thread is inside a call guarded by `lock`.
  static bool inside(const handler_lock* lock) noexcept;
  // Whether the handler was unregistered before this call took the lock.
  bool unregistered() const noexcept { return lock_->unregistered.load(); }

 private:
  handler_lock* lock_;
};

}  // namespace plx::event_routing::impl
