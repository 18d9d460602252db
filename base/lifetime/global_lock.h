// The lifetime framework's own lock: one critical section per module, created on first use and deleted by
// the module's last exit action (longevity 0). It guards the creation monitors of the singletons.
//
// Thread safety: any thread; the lock is recursive.
#pragma once

#include "platform/objects/critical_sections.h"

namespace plx::lifetime {

class global_lock {
 public:
  global_lock();
  ~global_lock();
  global_lock(const global_lock&) = delete;
  global_lock& operator=(const global_lock&) = delete;

  static CRITICAL_SECTION& get_global_mutex();

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace plx::lifetime
