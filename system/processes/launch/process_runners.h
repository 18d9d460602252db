// The runners of installers and tools: a program (quoted unless it already is) and its arguments started at
// normal priority and waited for without limit, either in one wait or in steps of 300 ms with a progress
// function called after every step that timed out; the latter also under the token of a running program of
// the user's session, so that what starts runs as the logged-on user does.
//
// A start that fails stores the thread's last error as the exit code and answers false; nothing throws.
// Thread safety: every function may be called from any thread; it blocks its caller until the program ends.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

namespace plx::systools {

// Called after every wait step that timed out.
using RunnerProgress = std::function<void()>;

inline constexpr DWORD kRunnerPollMs = 300;

// `"<command>" <arguments>`; a command that starts with a double quote is taken as it is.
std::wstring RunnerCommandLine(const std::wstring& command, const std::wstring& arguments);

bool RunProcessAndWait(const std::wstring& command, const std::wstring& arguments, DWORD* exit_code);
bool RunProcessPolling(const std::wstring& command, const std::wstring& arguments, DWORD* exit_code,
                       const RunnerProgress& progress);
// Under the token of a running process named `executable_name` in the active session (its linked token when
// that token is a limited one); false when no such process exists or the start fails.
bool RunProcessWithUiToken(const std::wstring& command, const std::wstring& executable_name,
                           const std::wstring& arguments, DWORD* exit_code, const RunnerProgress& progress);

}  // namespace plx::systools
