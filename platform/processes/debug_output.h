// Debug output of the simulated machine. OutputDebugString's text has no debugger to go to, so it is kept:
// in this process's memory (one entry per call, for tests) and appended as a line to <machine root>/debug.log
// (shared by every process of the machine). No debugger receives it; IsDebuggerPresent reads the debugged
// mark of platform/processes/debuggers.h.
//
// Thread safety: every function may be called from any thread; appends to debug.log from several processes
// are serialised by a file lock.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// The narrow form takes UTF-8 text.
void WINAPI OutputDebugStringA(LPCSTR text);
void WINAPI OutputDebugStringW(LPCWSTR text);
BOOL WINAPI IsDebuggerPresent();

namespace plx::platform {

// What this process has written since it attached to the current machine, one entry per call.
std::vector<std::wstring> captured_debug_output();

}  // namespace plx::platform
