// Ends, stops and continues processes of the machine from outside. `kill_hard` ends one the way a crash
// does: SIGKILL to its host process, with no chance to release what it holds, then waits until the machine
// has seen it end. `suspend_hard` stops every thread of it (SIGSTOP) and returns once the host reports it
// stopped; `resume_hard` continues it.
//
// Thread safety: any thread; the handle must allow SYNCHRONIZE and querying its id.
#pragma once

#include "platform/base/types.h"

namespace plx::testing {

// True when the process was killed and has ended.
bool kill_hard(HANDLE process);
// True when every thread of the process is stopped.
bool suspend_hard(HANDLE process);
bool resume_hard(HANDLE process);

}  // namespace plx::testing
