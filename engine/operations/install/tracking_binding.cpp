// The binding of the partner tracking module (see tracking_binding.h).
#include "engine/operations/install/tracking_binding.h"

#include <mutex>

#include "framework/mi/module_interface.h"

namespace plx::mervik {

namespace {

struct TrackingLibrary {
  static constexpr const char* name = kTrackingModuleFile;
};

using TrackingModuleAccess =
    mi::ModuleInterface<tracking::IIronSourceModule, &tracking::iron_source::AcquireIronSourceModule, TrackingLibrary>;

std::mutex& ReplacementLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<tracking::IIronSourceModule>& Replacement() {
  static std::shared_ptr<tracking::IIronSourceModule> module;
  return module;
}

}  // namespace

std::shared_ptr<tracking::IIronSourceModule> LoadIronSourceModule() {
  {
    const std::lock_guard<std::mutex> guard(ReplacementLock());
    if (Replacement()) return Replacement();
  }
  return TrackingModuleAccess().Acquire();
}

void ReplaceIronSourceModuleForTesting(std::shared_ptr<tracking::IIronSourceModule> module) {
  const std::lock_guard<std::mutex> guard(ReplacementLock());
  Replacement() = std::move(module);
}

}  // namespace plx::mervik
