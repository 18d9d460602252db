// The per-handler lock held shared around one call of a handler, with the mark its unregistration sets while
// holding it exclusively, so that no call that takes the lock after the unregistration reaches the handler
// even while another thread still holds the callable. Each thread remembers which per-handler locks it holds
// this way, so that unregistering a handler from inside its own call does not wait for itself.
//
// Threading: a guard belongs to the thread that made it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/types.h"


namespace plx::event_routing::impl {

// A re-entrant reader/writer lock of one handler that needs no kernel objects (a process may hold many
// thousands of handlers): a thread that holds it shared takes it shared again at once; other new readers wait
// while a writer is set; the writer waits until the readers have left. The writer never holds it shared.
class handler_lock {
 public:
  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

  std::atomic<bool> unregistered{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DWORD> readers_;
  bool writer_ = false;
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
