// The stand-in for the suite's helper programs (the setup-information tool, the registration tool, the run-DLL
// tool, PowerShell, and any program a script starts): one peer program installed under the names the tests
// need. Each run appends its exact command line and whether its token is elevated to records in the machine
// root and then does what the test planned for its image name (case-insensitive): exit with a 32-bit code,
// hang until killed, or start a child copy of itself that hangs and then hang too. Run n follows line n of the plan (the last line repeats);
// with no plan it exits with 0.
//
// Thread safety: call from the test's thread while the machine is attached.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::testing {

// Links the stand-in at a Windows path of the current machine (folders made as needed).
void install_program_standin(const std::wstring& windows_path);

namespace standin {
inline std::string exit_with(DWORD code) { return "exit " + std::to_string(code); }
inline const std::string hang = "hang";
inline const std::string hang_with_child = "child";
}  // namespace standin

// One line per run, e.g. {standin::exit_with(5), standin::exit_with(0)}.
void plan_program_standin(const std::wstring& image_name, const std::vector<std::string>& runs);
// The command lines of the runs so far, in order.
std::vector<std::wstring> program_standin_runs(const std::wstring& image_name);
// Whether each run so far had an elevated token, in order.
std::vector<bool> program_standin_elevations(const std::wstring& image_name);
// A manual-reset event (the caller closes it) that the next run of the image sets once it has recorded its
// command line: the wait for a program that nothing else waits for.
HANDLE program_standin_ran_event(const std::wstring& image_name);
// The process id of the child the last "child" run started; 0 when none.
DWORD program_standin_child(const std::wstring& image_name);

}  // namespace plx::testing
