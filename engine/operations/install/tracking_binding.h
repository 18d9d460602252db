// The binding of the partner tracking module: a process-wide accessor that records the module file name
// "tracking.dll" and hands out the module compiled into the engine (no file of that name is looked for).
// When the module cannot be provided, the first failure is stored and thrown again to every later user.
//
// Threading: any thread; the first users wait for the binding's creation.
#pragma once

#include <memory>

#include "offers/iron_source_module.h"

namespace plx::mervik {

inline constexpr char kTrackingModuleFile[] = "tracking.dll";

// The module; throws the stored failure when it is not available.
std::shared_ptr<tracking::IIronSourceModule> LoadIronSourceModule();

}  // namespace plx::mervik
