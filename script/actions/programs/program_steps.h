// Steps the program actions share: the record of a started process with the job that holds it and its
// children, the kill after a time-out, the wait time of the base time-out, the deferral of a program the
// running update is about to replace, and the platform of an image with the tool that serves it.
//
// Threading: one thread (see action.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "script/actions/action.h"
#include "system/processes/launch/process_info.h"

namespace plx::repository::program_steps {

// One started process and its job (null when there is none); drops the job first, then the process handles.
// Closing the job ends nothing: it has no limits.
struct ProcessRecord {
  systools::ProcessInfo info;
  HANDLE job = nullptr;

  ProcessRecord() = default;
  explicit ProcessRecord(systools::ProcessInfo started) : info(std::move(started)) {}
  ~ProcessRecord();
  ProcessRecord(ProcessRecord&& other) noexcept;
  ProcessRecord& operator=(ProcessRecord&&) = delete;
  ProcessRecord(const ProcessRecord&) = delete;
  ProcessRecord& operator=(const ProcessRecord&) = delete;
};

// The exit code of killed processes.
inline constexpr DWORD kKilledExitCode = 666;

// Puts the suspended process into a new job (a warning, and no job, when that fails), then resumes it.
void AttachJobAndResume(ProcessRecord& record);
// Ends the process and what it started with `exit_code`: the job, else the process tree; failures are logged
// only.
void Kill(const ProcessRecord& record, DWORD exit_code = kKilledExitCode);
// INFINITE for the base time-out -1, else its seconds in milliseconds.
DWORD BaseWaitTime(std::uint32_t timeout);
// The text between double quotes.
std::wstring Quoted(const std::wstring& text);
// The deferral test of `path`: PostUpdate, or Auto with a staged replacement of the path that is a file. A
// deferred action is in the post-update list.
bool Defer(ActionGeneric& action, ActionContext& context, const std::wstring& path);
// Starts `command_line` suspended (its window shown or not), attaches the job and waits up to `wait` ms: the
// exit code, or 259 while it runs. Errors of the start or the wait raise plx::exceptions::error.
DWORD LaunchAndWait(const std::wstring& command_line, DWORD wait, ProcessRecord& record, bool show_window = false);
// The expanded path of the 32-bit tool for an x86 image platform, of the 64-bit tool for x64 and ARM64;
// empty for any other platform.
std::wstring ToolForPlatform(ActionContext& context, std::uint32_t platform, const std::wstring& tool32,
                             const std::wstring& tool64);
// "/debug " while the process logger's threshold is debug, else empty.
std::wstring DebugOption();

}  // namespace plx::repository::program_steps
