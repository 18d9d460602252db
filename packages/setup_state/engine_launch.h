// Starting the installed engine program again (for example to refresh the configuration) and waiting for it,
// released early when this process is asked to shut down. State::LaunchEngine (state.h) starts the engine of
// the setup folder this way.
//
// Threading: any thread; blocks the caller until the child ends or the global shutdown event is set.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::mervik {

// Starts the command line and, when `exit_code` is given, waits for its end or the global shutdown event
// (exit code STILL_ACTIVE then). False when the process could not be created; throws exceptions::error
// "Unable to open global shutdown event" when that event cannot be opened.
bool StartProcessAndWait(const std::wstring& command_line, DWORD* exit_code = nullptr);

// Runs the installed engine with "/wait /instop:update_configdef" and waits for it; `status` (optional) gets
// its exit code, 0 when the state cannot be loaded or the engine not started (then false). A product of the
// installed-products registry starts nothing: status 50, true. Throws as StartProcessAndWait does.
bool StartConfigDefUpdate(DWORD* status = nullptr);

}  // namespace plx::mervik
