// The launch queue and its start functions.
#include "system/shell/launch_queue.h"

#include <cwctype>
#include <vector>

#include "base/log/front_end.h"
#include "base/signing/file_signature.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "system/processes/processes.h"
#include "system/processes/security/tokens.h"
#include "system/registry/registry_logging.h"
#include "system/shell/shell_exec.h"

namespace System {

namespace {

#define QUEUE_SITE ::plx::log::LogSite("system", "3B7D21A8", __LINE__)

bool same_name(const std::wstring& a, const wchar_t* b) {
  std::size_t i = 0;
  for (; b[i]; ++i) {
    if (i >= a.size() || std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return i == a.size();
}

const char* mode_name(LaunchMode mode) {
  switch (mode) {
    case LaunchMode::Plain: return "plain";
    case LaunchMode::NonElevated: return "non-elevated";
    case LaunchMode::ForAllUsers: return "for all users";
  }
  return "unknown";
}

}  // namespace

void LaunchQueue::Add(const std::wstring& path, const std::wstring& arguments, bool wait, LaunchMode mode,
                      std::optional<std::uint32_t> signature_kinds) {
  entries_.push_back(Entry{path, arguments, wait, mode, signature_kinds});
}

bool LaunchQueue::Run(DWORD* exit_code) {
  bool all_started = true;
  for (const Entry& entry : entries_) {
    // The program checked stays open until it has started: nobody can rewrite, rename or replace it between
    // the check and the start.
    plx::root::CGenericFile checked;
    if (entry.signature_kinds && !plx::root::VerifyHeldFileSignature(entry.path, *entry.signature_kinds, checked)) {
      plx::log::Error(QUEUE_SITE, L"Queued program '{}' has an invalid signature; not started.", entry.path);
      all_started = false;
      continue;
    }
    DWORD local = 0;
    DWORD* target = entry.wait ? (exit_code ? exit_code : &local) : nullptr;
    const std::wstring line = L"\"" + entry.path + L"\" " + entry.arguments;
    bool started = false;
    bool plain_fallback = false;
    switch (entry.mode) {
      case LaunchMode::Plain:
        started = CreateProcessAndWait(line.c_str(), target) == ERROR_SUCCESS;
        plain_fallback = true;
        break;
      case LaunchMode::NonElevated:
        if (!entry.wait) started = ExecViaDesktopShell(entry.path, entry.arguments, L"", L"");
        if (!started) started = ExecNonElevated(line, target);
        break;
      case LaunchMode::ForAllUsers:
        started = ExecForAllUsers(line);
        break;
      default:
        plain_fallback = true;
        break;
    }
    // A plain start runs the program elevated, as the engine: it is no substitute for an un-elevated or
    // per-user start.
    if (!started && plain_fallback) started = CreateProcessAndWait(line.c_str(), target) == ERROR_SUCCESS;
    if (!started) {
      plx::log::Error(QUEUE_SITE, "LaunchQueue: '{}' was not started {}", line, mode_name(entry.mode));
      all_started = false;
    }
  }
  entries_.clear();
  return all_started;
}

DWORD CreateProcessAndWait(const wchar_t* command_line, DWORD* exit_code) {
  if (!command_line) return ERROR_INVALID_PARAMETER;
  std::wstring line = command_line;
  plx::log::Info(QUEUE_SITE, "Executing '{}'.", line);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &started)) {
    const DWORD error = GetLastError();
    plx::log::Error(QUEUE_SITE, "Unable to create process, code {}", plx::registry::error_code_text(error));
    return error;
  }
  DWORD result = ERROR_SUCCESS;
  if (ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
    result = GetLastError();
    plx::log::Error(QUEUE_SITE, "Unable to start main thread, code {}", plx::registry::error_code_text(result));
  } else if (!exit_code) {
    plx::log::Info(QUEUE_SITE, "The process started successfully.");
  } else {
    if (WaitForSingleObject(started.hProcess, INFINITE) == WAIT_FAILED) {
      plx::log::Warning(QUEUE_SITE, "Unable to wait for the process to finish!");
    }
    if (!GetExitCodeProcess(started.hProcess, exit_code)) {
      result = GetLastError();
      plx::log::Error(QUEUE_SITE, "Unable to retrieve the process exit code, error {}",
                      plx::registry::error_code_text(result));
    } else if (*exit_code == 0) {
      plx::log::Info(QUEUE_SITE, "The process finished successfully.");
    } else {
      plx::log::Warning(QUEUE_SITE, "The process finished with exit code {}", *exit_code);
    }
  }
  if (!CloseHandle(started.hThread)) {
    plx::log::Warning(QUEUE_SITE, "Unable to close the handle to the application main thread, code {}",
                      plx::registry::error_code_text(GetLastError()));
  }
  if (!CloseHandle(started.hProcess)) {
    plx::log::Warning(QUEUE_SITE, "Unable to close the handle to the application process, code {}",
                      plx::registry::error_code_text(GetLastError()));
  }
  return result;
}

bool ExecNonElevated(const std::wstring& command_line, DWORD* exit_code) {
  bool executed = false;
  for (const DWORD pid : plx::systools::EnumerateProcesses()) {
    std::wstring name;
    try {
      name = plx::systools::GetProcessImageName(pid);
    } catch (const plx::exceptions::error&) {
      continue;
    }
    if (!same_name(name, L"explorer.exe")) continue;
    try {
      plx::systools::ProcessInfo started = plx::systools::CreateProcessWithParent(pid, false, command_line);
      plx::log::Info(QUEUE_SITE, "ExecNonElevated: '{}' executed.", command_line);
      executed = true;
      if (exit_code) {
        WaitForSingleObject(started.process, INFINITE);
        GetExitCodeProcess(started.process, exit_code);
      }
    } catch (const plx::exceptions::error& e) {
      plx::log::Warning(QUEUE_SITE, "ExecNonElevated: '{}' not executed, code {}", command_line,
                        plx::registry::error_code_text(static_cast<DWORD>(e.code())));
      break;
    }
  }
  return executed;
}

bool ExecForAllUsers(const std::wstring& command_line) {
  try {
    // The processes are not waited for; a session whose start failed is logged and makes the start fail.
    bool all = true;
    for (const plx::systools::ProcessInfo& started : plx::systools::CreateProcessInAllSessions(command_line, false)) {
      if (started.error) {
        plx::log::Error(QUEUE_SITE, "ExecForAllUsers: '{}' not executed in a session with exception {}", command_line,
                        started.error->what());
        all = false;
      }
    }
    return all;
  } catch (const plx::exceptions::error& e) {
    plx::log::Error(QUEUE_SITE, "ExecForAllUsers: '{}' not executed with exception {} ({})", command_line, e.what(),
                    e.code());
  } catch (const std::exception& e) {
    plx::log::Error(QUEUE_SITE, "ExecForAllUsers: '{}' not executed with exception {}", command_line, e.what());
  }
  return false;
}

bool ExecViaDesktopShell(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                         const std::wstring& operation) {
  const HRESULT init = CoInitialize(nullptr);
  HRESULT hr = E_FAIL;
  try {
    hr = plx::systools::detail::shell_execute_chain(file, parameters, directory, operation, false);
  } catch (const plx::exceptions::error& e) {
    hr = static_cast<HRESULT>(e.code());
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return SUCCEEDED(hr);
}

bool IsServiceAccount() {
  try {
    return plx::systools::RunningUnderServiceAccount();
  } catch (const plx::exceptions::error& e) {
    plx::log::Error(QUEUE_SITE, "IsServiceAccount: '{}' not executed, code: {}", e.what(),
                    e.code() == -1 ? std::string("nocode")
                                   : plx::registry::error_code_text(static_cast<DWORD>(e.code())));
  } catch (const std::exception& e) {
    plx::log::Error(QUEUE_SITE, "IsServiceAccount: '{}' not executed, code: {}", e.what(), "nocode");
  }
  return false;
}

bool GetLogicalDrivesWithType(std::vector<std::pair<std::wstring, DWORD>>& drives) {
  drives.clear();
  const DWORD length = GetLogicalDriveStringsW(0, nullptr);
  if (length == 0) return false;
  std::vector<wchar_t> buffer(length + 1);
  if (GetLogicalDriveStringsW(length, buffer.data()) == 0) return false;
  for (const wchar_t* root = buffer.data(); *root; root += std::wcslen(root) + 1) {
    drives.emplace_back(root, GetDriveTypeW(root));
  }
  return true;
}

}  // namespace System
