// Runs a program of the current machine with its standard output on a pipe and collects what it writes
// until it ends; or starts one and waits for it separately.
//
// Thread safety: call from the test's thread while its machine is attached.
#pragma once

#include <string>
#include <vector>

#include "platform/processes/processes.h"
#include "platform/base/types.h"

namespace plx::testing {

struct program_output {
  bool started = false;
  DWORD exit_code = 1;
  std::string text;  // standard output
};

// `command` is the whole command line (the program's path quoted as needed).
program_output run_program(std::wstring command);

// A program started with its standard input and output (and error) on pipes; this process keeps the other
// ends, not inheritable, so a program started later does not hold them open.
struct piped_program {
  PROCESS_INFORMATION process{};  // the thread handle is already closed
  HANDLE input = nullptr;         // write end of the program's standard input
  HANDLE output = nullptr;        // read end of its standard output and error
};
// A failed start fails the test and gives empty process handles (the pipe ends are still to be closed). With a
// token the program runs as that token's user (CreateProcessAsUserW).
piped_program start_piped_program(std::wstring command, HANDLE token = nullptr);

// The next line a piped program wrote, split at tabs (an empty line gives one empty field); empty when its
// output ended first. Blocks until the line is complete.
std::vector<std::string> read_tab_fields(HANDLE output);

// Starts a program of the machine without redirecting anything; a failed start fails the test and gives
// empty handles.
PROCESS_INFORMATION start_program(std::wstring command);
// Waits up to two minutes for the program's end, closes its handles and returns its exit code (259 when it
// did not end).
DWORD finish_program(const PROCESS_INFORMATION& process);

}  // namespace plx::testing
