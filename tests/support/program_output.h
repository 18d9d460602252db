// Runs a program of the current machine with its standard output on a pipe and collects what it writes
// until it ends.
//
// Thread safety: call from the test's thread while its machine is attached.
#pragma once

#include <string>

#include "platform/types.h"

namespace plx::testing {

struct program_output {
  bool started = false;
  DWORD exit_code = 1;
  std::string text;  // standard output
};

// `command` is the whole command line (the program's path quoted as needed).
program_output run_program(std::wstring command);

}  // namespace plx::testing
