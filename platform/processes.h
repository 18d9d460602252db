// Processes of the simulated machine: command line, program entry and exit, and (with the rest of the family)
// creation, termination, exit codes, snapshots and environment.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <string>

#include "platform/handles.h"
#include "platform/types.h"

// The command line this process was started with, exactly as its creator passed it.
LPWSTR WINAPI GetCommandLineW();
// Splits a command line by the rules of the Windows C runtime. Free the result with LocalFree.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR command_line, int* count);
// Records the exit code with the machine and ends the process.
[[noreturn]] void WINAPI ExitProcess(UINT exit_code);

namespace plx::platform {

// Attaches a starting program to its machine (called by the program entry before wmain/wWinMain).
void enter_program();
// The command line without the program name, as wWinMain receives it.
LPWSTR command_line_arguments();

}  // namespace plx::platform
