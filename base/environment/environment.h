// Helpers over the process's environment: thread names, the current user's SID, environment variables and
// the conversion of Unix time to Windows file time.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::environment {

// Names the thread for debuggers: SetThreadDescription where the system has it (its result is returned),
// else the debugger's thread-naming exception, handled here (S_OK).
HRESULT set_thread_description(HANDLE thread, const std::wstring& name);

// The SID of the thread's user (its impersonation token), else of the process's user, as "S-1-...".
// Throws plx::exceptions::error.
std::wstring get_current_user_sid();

// The variable's value; a missing or empty variable throws plx::exceptions::error with the last error.
std::wstring get_environment_variable(const std::wstring& name);

// `text` with every %NAME% replaced; a variable that is not defined throws with ERROR_ENVVAR_NOT_FOUND.
std::wstring expand_environment_strings(const std::wstring& text);

// Seconds since 1970-01-01 as 100-ns intervals since 1601-01-01.
std::uint64_t unix_time_to_file_time(std::uint64_t unix_seconds);

}  // namespace plx::environment
