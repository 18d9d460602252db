// The host's use of the crash guard: installed for the whole run (settings not read, every hook, at most
// three counted dumps) with the product's log folder and OnSetupCrash connected to its dump-created signal,
// released when the run ends. A process without a crash guard goes on.
//
// Thread safety: the host's main thread.
#pragma once

#include <memory>

#include "guard/crash_guard.h"

namespace plx::dolbrack {

// The installed module; none (after the warning "Crash guard is not available.") without one.
std::shared_ptr<crashguard::ICrashGuardModule> InstallCrashGuard();
// Destroys the callback's connection, then drops the module reference.
void ReleaseCrashGuard(std::shared_ptr<crashguard::ICrashGuardModule>& guard);

}  // namespace plx::dolbrack
