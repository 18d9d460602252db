/*
 * Reaches the crash guard through a weakly linked provider function, so a program links and runs
 * without one.
 */
#include "guard/crash_guard.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_interface.h"

namespace plx::crashguard {

namespace {

std::shared_ptr<ICrashGuardModule> CreateModule() {
  // An undefined weak function has a null address, which must be tested before the call.
  if (!&detail::AcquireCrashGuardModule) return nullptr;
  return detail::AcquireCrashGuardModule();
}

}  // namespace

void ICrashGuardModule::on_missing_instance() {
  throw exceptions::error(126, "The crash guard module is not available!");
}

std::shared_ptr<ICrashGuardModule> GetCrashGuardModule() {
  return mi::ModuleInterface<ICrashGuardModule, &CreateModule>().Acquire();
}

}  // namespace plx::crashguard
