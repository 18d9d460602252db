// A re-entrant reader-writer lock. A thread may take the shared lock again while it holds it, may take the
// shared lock while it holds the write lock, and the writer may take the write lock again (counted); new
// readers wait while a writer is set, and the writer waits until the readers that came before it have left.
// Asking for the write lock while holding a shared lock throws instead of deadlocking.
//
// Waiters sleep on events in rounds of at most 5 seconds and look at the state again after each round, so a
// missed event costs at most one round.
//
// Thread safety: every operation from any thread; unlock from the thread that locked.
#pragma once

#include <vector>

#include "tasks/threading/critical_section.h"
#include "platform/base/types.h"

namespace plx::threading {

class recursive_shared_mutex {
 public:
  recursive_shared_mutex();
  ~recursive_shared_mutex();
  recursive_shared_mutex(const recursive_shared_mutex&) = delete;
  recursive_shared_mutex& operator=(const recursive_shared_mutex&) = delete;

  void lock_shared();
  void unlock_shared();
  // plx::exceptions::error when the calling thread holds a shared lock and no write lock.
  void lock();
  void unlock();

 private:
  critical_section section_;
  std::vector<DWORD> readers_;
  DWORD writer_ = none;
  int writer_count_ = 0;
  HANDLE readers_released_ = nullptr;  // auto-reset
  HANDLE writer_released_ = nullptr;   // manual-reset

  static constexpr DWORD none = static_cast<DWORD>(-1);
};

// Scoped guards: {mutex, owns}; the lock is released on destruction when it is owned.
template <void (recursive_shared_mutex::*Lock)(), void (recursive_shared_mutex::*Unlock)()>
class basic_lock_guard {
 public:
  explicit basic_lock_guard(recursive_shared_mutex& mutex) : mutex_(&mutex) {
    (mutex_->*Lock)();
    owns_ = true;
  }
  ~basic_lock_guard() {
    if (owns_) (mutex_->*Unlock)();
  }
  basic_lock_guard(const basic_lock_guard&) = delete;
  basic_lock_guard& operator=(const basic_lock_guard&) = delete;

 private:
  recursive_shared_mutex* mutex_;
  bool owns_ = false;
};

using shared_lock_guard = basic_lock_guard<&recursive_shared_mutex::lock_shared, &recursive_shared_mutex::unlock_shared>;
using exclusive_lock_guard = basic_lock_guard<&recursive_shared_mutex::lock, &recursive_shared_mutex::unlock>;

}  // namespace plx::threading
