// The binding of the remote-configuration sync module (see corvil_sync_binding.h).
#include "engine/operations/config/corvil_sync_binding.h"

#include <mutex>

#include "framework/mi/module_interface.h"

namespace plx::mervik {

namespace {

struct CorvilSyncLibrary {
  static constexpr const char* name = kCorvilSyncModuleFile;
};

using CorvilSyncModuleAccess =
    mi::ModuleInterface<corvilsync::ICorvilSyncModule, &corvilsync::detail::AcquireCorvilSyncModule, CorvilSyncLibrary>;

std::mutex& TestModuleLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<corvilsync::ICorvilSyncModule>& TestModule() {
  static std::shared_ptr<corvilsync::ICorvilSyncModule> module;
  return module;
}

}  // namespace

std::shared_ptr<corvilsync::ICorvilSyncModule> LoadCorvilSyncModule() {
  {
    const std::lock_guard<std::mutex> guard(TestModuleLock());
    if (TestModule()) return TestModule();
  }
  return CorvilSyncModuleAccess().Acquire();
}

void SetCorvilSyncModuleForTests(std::shared_ptr<corvilsync::ICorvilSyncModule> module) {
  const std::lock_guard<std::mutex> guard(TestModuleLock());
  TestModule() = std::move(module);
}

}  // namespace plx::mervik
