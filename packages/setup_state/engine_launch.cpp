#include "packages/setup_state/engine_launch.h"

#include <vector>

#include "base/root/objects/shared_objects.h"
#include "script/command_line/command_line.h"
#include "framework/exceptions/exceptions.h"
#include "packages/setup_state/identity/install_markers.h"
#include "packages/setup_state/state.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/shell/shell_objects.h"
#include "products/identity/this_product.h"

namespace plx::mervik {

namespace {

constexpr DWORD kGlobalShutdownEvent = 0x4007D;
// The status of a product of the installed-products registry, which starts no engine here.
constexpr DWORD kConfigDefUpdateByFramework = 50;

}  // namespace

bool StartProcessAndWait(const std::wstring& command_line, DWORD* exit_code) {
  HANDLE shutdown = plx::root::CreateSharedEvent(nullptr, kGlobalShutdownEvent, TRUE, plx::root::kSharedEventManualReset,
                                                 EVENT_ALL_ACCESS);
  if (!shutdown) {
    throw plx::exceptions::error(static_cast<int>(GetLastError()), "Unable to open global shutdown event");
  }
  std::vector<wchar_t> text(command_line.begin(), command_line.end());
  text.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const bool created = CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE,
                                      CREATE_SUSPENDED | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process);
  if (created) {
    AllowSetForegroundWindow(process.dwProcessId);
    ResumeThread(process.hThread);
    if (exit_code) {
      const HANDLE waits[] = {process.hProcess, shutdown};
      WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (!GetExitCodeProcess(process.hProcess, exit_code)) *exit_code = STILL_ACTIVE;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(shutdown);
  return created;
}

bool State::LaunchEngine(CommandLine& command_line, DWORD* exit_code) const {
  command_line.SetProgramPath(engine_program_path);  // an empty path removes the program
  return StartProcessAndWait(command_line.ToString(true), exit_code);
}

bool StartConfigDefUpdate(DWORD* status) {
  WaitWhileLumicMigrating();
  if (plx::branding::GetThisProduct().lumic_enabled) {
    if (status) *status = kConfigDefUpdateByFramework;
    return true;
  }
  State state;
  if (!state.Load()) {
    if (status) *status = 0;
    return false;
  }
  CommandLine command_line;
  command_line.GetOrAddString(L"wait");
  command_line.GetOrAddString(L"instop") = L"update_configdef";
  DWORD exit_code = 0;
  const bool started = state.LaunchEngine(command_line, &exit_code);
  if (status) *status = started ? exit_code : 0;
  return started;
}

}  // namespace plx::mervik
