// The command line of another process's parent, as the installer stubs that start the engine wrote it.
//
// Threading: any thread; reads the process table and the parent's process parameters only.
#pragma once

#include "platform/base/types.h"
#include "script/command_line/command_line.h"

namespace plx::mervik {

// The parent of `process` and its command line parsed with the program first; false when either cannot be
// read (`line` is then unchanged).
bool ParentCommandLine(DWORD process, DWORD& parent, CommandLine& line);

}  // namespace plx::mervik
