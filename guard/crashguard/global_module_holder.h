// GlobalModuleHolder: the one static holder per deliverable that creates this copy's CrashGuardModule at
// static initialisation and hands it out (GetCrashGuardModule). In a shared library it releases the module
// with an exit action of longevity 201019; in the executable by static destruction.
//
// Threading: constructed and destroyed at static initialisation and exit; module() from any thread, under
// the holder's lock (which the unhandled-exception filter also holds while it looks at the module).
#pragma once

#include <memory>
#include <mutex>

#include "guard/crashguard/crash_guard_module.h"

namespace plx::crashguard {

class GlobalModuleHolder {
 public:
  GlobalModuleHolder();
  ~GlobalModuleHolder();
  GlobalModuleHolder(const GlobalModuleHolder&) = delete;
  GlobalModuleHolder& operator=(const GlobalModuleHolder&) = delete;

  // Null once released.
  std::shared_ptr<CrashGuardModule> module();
  void Release();
  std::recursive_mutex& lock() { return lock_; }

 private:
  std::recursive_mutex lock_;
  std::shared_ptr<CrashGuardModule> module_;
};

// This copy's holder; null before it is made and after it is gone.
GlobalModuleHolder* ThisCopysHolder();

}  // namespace plx::crashguard
