// The runners of installers and tools (see process_runners.h), over the process launcher's start.
#include "system/processes/launch/process_runners.h"

#include <exception>

#include "framework/exceptions/exceptions.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/security/security.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/processes.h"
#include "system/processes/security/tokens.h"

namespace plx::systools {

namespace {

DWORD ErrorOf(const std::exception& failure) {
  if (const auto* error = dynamic_cast<const exceptions::detail::base*>(&failure); error && error->code() > 0) {
    return static_cast<DWORD>(error->code());
  }
  const DWORD last = GetLastError();
  return last != ERROR_SUCCESS ? last : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

// Waits for `started` in steps, calling `progress` after each step that timed out.
bool PollUntilEnd(const ProcessInfo& started, DWORD* exit_code, const RunnerProgress& progress) {
  for (;;) {
    const DWORD waited = WaitForSingleObject(started.process, kRunnerPollMs);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) {
      if (exit_code) *exit_code = GetLastError();
      return true;  // it started; only its end could not be waited for
    }
    if (progress) progress();
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(started.process, &code)) code = GetLastError();
  if (exit_code) *exit_code = code;
  return true;
}

// The token of a process named `name` in the active session, ready to be duplicated; null when none.
process_handle UiProcessToken(const std::wstring& name) {
  const DWORD session = GetActiveSessionId();
  for (const plx_PROCESSENTRY32& entry : EnumerateProcessesWithDetails(name)) {
    DWORD process_session = 0;
    if (!ProcessIdToSessionId(entry.process_id, &process_session) || process_session != session) continue;
    process_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.process_id));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &token)) {
      continue;
    }
    process_handle owned(token);
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (GetTokenInformation(owned.get(), TokenElevationType, &type, sizeof(type), &size) &&
        type == TokenElevationTypeLimited) {
      TOKEN_LINKED_TOKEN linked{};
      if (GetTokenInformation(owned.get(), TokenLinkedToken, &linked, sizeof(linked), &size)) {
        owned = process_handle(linked.LinkedToken);
      }
    }
    return owned;
  }
  return process_handle();
}

}  // namespace

std::wstring RunnerCommandLine(const std::wstring& command, const std::wstring& arguments) {
  std::wstring line = !command.empty() && command.front() == L'"' ? command : L"\"" + command + L"\"";
  return line + L" " + arguments;
}

bool RunProcessAndWait(const std::wstring& command, const std::wstring& arguments, DWORD* exit_code) {
  try {
    ProcessInfo started;
    ProcessLauncher launcher(RunnerCommandLine(command, arguments), true, INFINITE, &started);
    const DWORD code = launcher.Start();
    if (exit_code) *exit_code = code;
    return true;
  } catch (const std::exception& failure) {
    if (exit_code) *exit_code = ErrorOf(failure);
    return false;
  }
}

bool RunProcessPolling(const std::wstring& command, const std::wstring& arguments, DWORD* exit_code,
                       const RunnerProgress& progress) {
  ProcessInfo started;
  try {
    // A wait of 0: the launcher starts and leaves the waiting to the steps below.
    ProcessLauncher launcher(RunnerCommandLine(command, arguments), true, 0, &started);
    launcher.Start();
  } catch (const std::exception& failure) {
    if (exit_code) *exit_code = ErrorOf(failure);
    return false;
  }
  return PollUntilEnd(started, exit_code, progress);
}

bool RunProcessWithUiToken(const std::wstring& command, const std::wstring& executable_name,
                           const std::wstring& arguments, DWORD* exit_code, const RunnerProgress& progress) {
  ProcessInfo started;
  try {
    const process_handle token = UiProcessToken(executable_name);
    if (!token) {
      if (exit_code) *exit_code = ERROR_NOT_FOUND;
      return false;
    }
    CreateProcessOptions options;
    options.show_window = true;
    options.command_line = RunnerCommandLine(command, arguments);
    started = CreateProcessWithToken(options, token.get());
  } catch (const std::exception& failure) {
    if (exit_code) *exit_code = ErrorOf(failure);
    return false;
  }
  return PollUntilEnd(started, exit_code, progress);
}

}  // namespace plx::systools
