#include "base/helpers/run_and_wait.h"

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"

namespace plx::systools {
namespace detail {

std::wstring quoted_command_line(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command_line;
  if (!program.empty() && program.front() != L'"') {
    command_line = L"\"" + program + L"\"";
  } else {
    command_line = program;
  }
  command_line += L' ';
  command_line += arguments;
  return command_line;
}

void wait_with_callback(HANDLE process, DWORD* exit_code, const std::function<void()>& callback) {
  constexpr DWORD step_ms = 300;
  while (WaitForSingleObject(process, step_ms) == WAIT_TIMEOUT) callback();
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  if (exit_code) *exit_code = code;
}

}  // namespace detail

namespace {

// Closes both handles of a started process, also when the callback raises.
struct started_process {
  PROCESS_INFORMATION info{};
  ~started_process() {
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
};

bool start(const std::wstring& program, const std::wstring& arguments, started_process& process, DWORD* exit_code) {
  std::wstring command_line = detail::quoted_command_line(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                     &startup, &process.info)) {
    return true;
  }
  process.info = {};
  if (exit_code) *exit_code = GetLastError();
  return false;
}

}  // namespace

bool RunAndWait(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code) {
  started_process process;
  if (!start(program, arguments, process, exit_code)) return false;
  if (exit_code) {
    WaitForSingleObject(process.info.hProcess, INFINITE);
    GetExitCodeProcess(process.info.hProcess, exit_code);
  }
  return true;
}

bool RunAndWaitWithCallback(const std::wstring& program, const std::wstring& arguments, DWORD* exit_code,
                            const std::function<void()>& callback) {
  started_process process;
  if (!start(program, arguments, process, exit_code)) return false;
  detail::wait_with_callback(process.info.hProcess, exit_code, callback);
  return true;
}

}  // namespace plx::systools
