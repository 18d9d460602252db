// The binding of the partner tracking module: a process-wide accessor that records the module file name
// "tracking.dll" and hands out the module compiled into the engine (no file of that name is looked for).
// When the module cannot be provided, the first failure is stored and thrown again to every later user.
//
// Threading: any thread; the first users wait for the binding's creation.
#pragma once

#include <memory>

#include "offers/tracking/iron_source_module.h"

namespace plx::mervik {

inline constexpr char kTrackingModuleFile[] = "tracking.dll";

// The module; throws the stored failure when it is not available.
std::shared_ptr<tracking::IIronSourceModule> LoadIronSourceModule();
// Test hook: LoadIronSourceModule hands out `module` until it is replaced; null returns to the engine's.
void ReplaceIronSourceModuleForTesting(std::shared_ptr<tracking::IIronSourceModule> module);

}  // namespace plx::mervik
