// Runs a command line of the machine under LocalSystem, as a service of the suite starts a program: the
// service runner (peers/service_runner.cpp) is registered as a service of that account, started through the
// machine's service manager, starts the command line as its child and hands back the child's exit code; the
// service is deleted afterwards.
//
// Thread safety: the test's thread, while its machine is attached (the test process must be an administrator).
#pragma once

#include <string>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

// The child's exit code; 0xFFFFFFFF (with a test failure) when the service did not run it.
DWORD run_as_local_system(const temp_machine& machine, const std::wstring& command_line);

}  // namespace plx::testing
