// Ends a process of the machine the way a crash does: SIGKILL to its host process, with no chance to release
// what it holds, then waits until the machine has seen it end.
//
// Thread safety: any thread; the handle must allow SYNCHRONIZE and querying its id.
#pragma once

#include "platform/types.h"

namespace plx::testing {

// True when the process was killed and has ended.
bool kill_hard(HANDLE process);

}  // namespace plx::testing
