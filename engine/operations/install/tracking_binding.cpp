// The binding of the partner tracking module (see tracking_binding.h).
#include "engine/operations/install/tracking_binding.h"

#include "framework/mi/module_interface.h"

namespace plx::mervik {

namespace {

struct TrackingLibrary {
  static constexpr const char* name = kTrackingModuleFile;
};

using TrackingModuleAccess =
    mi::ModuleInterface<tracking::IIronSourceModule, &tracking::iron_source::AcquireIronSourceModule, TrackingLibrary>;

}  // namespace

std::shared_ptr<tracking::IIronSourceModule> LoadIronSourceModule() { return TrackingModuleAccess().Acquire(); }

}  // namespace plx::mervik
