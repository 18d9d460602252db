// The binding of the remote-configuration sync module: a process-wide accessor that records the module file
// name "plxCorvilSync.dll" and hands out the module compiled into the engine. When the module cannot be
// provided, the first failure is stored and thrown again to every later user.
//
// Threading: any thread; the first users wait for the binding's creation.
#pragma once

#include <memory>

#include "remote/corvil/sync/corvil_sync_module.h"

namespace plx::mervik {

inline constexpr char kCorvilSyncModuleFile[] = "plxCorvilSync.dll";

// The module; throws the stored failure when it is not available.
std::shared_ptr<corvilsync::ICorvilSyncModule> LoadCorvilSyncModule();

// Tests: the module LoadCorvilSyncModule hands out in place of the engine's (null: the engine's again).
void SetCorvilSyncModuleForTests(std::shared_ptr<corvilsync::ICorvilSyncModule> module);

}  // namespace plx::mervik
