// Starting a program and waiting for its end: the command line is the program (put between quotation marks
// unless it already begins with one), a blank and the arguments. A failed start is reported through the result
// and, when given, the exit-code destination (which then holds the system error code).
//
// Thread safety: safe from any thread; the callback runs on the calling thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

namespace plx::systools {

// Waits without a time limit only when `exit_code` is given; otherwise returns once the process started.
bool RunAndWait(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code);

// Waits in steps of 300 ms, calling `callback` after each step the process has not ended in. An empty callback
// raises std::bad_function_call at the first such step.
bool RunAndWaitWithCallback(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code,
                            const std::function<void()>& callback);

namespace detail {

std::wstring quoted_command_line(const std::wstring& program, const std::wstring& arguments);
// Waits for `process` in 300 ms steps, calling `callback` after each time-out, and stores its exit code.
void wait_with_callback(HANDLE process, DWORD* exit_code, const std::function<void()>& callback);

}  // namespace detail

}  // namespace plx::systools
