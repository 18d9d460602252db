// The exit signal hook: a controlling process that puts the handle of an event of this process into
// "PLX_CRASH_SIGNAL_EVENT" ("0x" and eight hexadecimal digits) learns of its exit: at exit the event is set and
// the exiting thread waits forever. The variable is read once, at the first install, kept in memory and
// removed from the environment, so that a child this process starts never inherits a handle value that
// means something else there.
//
// Threading: registered on the main thread; runs on the exiting thread.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"

namespace plx::crashguard {

// The handle a value names: exactly 10 characters, "0x" and hexadecimal digits; none for anything else.
std::optional<HANDLE> ParseSignalEvent(const std::wstring& value);

// Reads and removes the variable, and registers the hook with the runtime's exit list; once per copy.
void RegisterExitSignalHook();

}  // namespace plx::crashguard
