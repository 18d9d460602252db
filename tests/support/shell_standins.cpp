#include "tests/support/shell_standins.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "tests/support/program_standin.h"

namespace plx::testing {

namespace {

constexpr const wchar_t* k_explorer_image = L"explorer.exe";

// The caller's token when it is not elevated, else its linked limited token as a primary token.
HANDLE unelevated_token() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, &own)) {
    ADD_FAILURE() << "OpenProcessToken " << GetLastError();
    return nullptr;
  }
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  if (!GetTokenInformation(own, TokenElevationType, &type, sizeof(type), &size) || type != TokenElevationTypeFull) {
    return own;
  }
  TOKEN_LINKED_TOKEN linked{};
  const BOOL has_linked = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size);
  CloseHandle(own);
  if (!has_linked) {
    ADD_FAILURE() << "TokenLinkedToken " << GetLastError();
    return nullptr;
  }
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(linked.LinkedToken, TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY, nullptr,
                        SecurityImpersonation, TokenPrimary, &primary)) {
    ADD_FAILURE() << "DuplicateTokenEx " << GetLastError();
  }
  CloseHandle(linked.LinkedToken);
  return primary;
}

}  // namespace

void register_browser_standin(const std::wstring& scheme) {
  install_program_standin(k_browser_standin);
  const std::wstring key = L"SOFTWARE\\Classes\\" + scheme + L"\\shell\\open\\command";
  const std::wstring command = L"\"" + std::wstring(k_browser_standin) + L"\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::vector<std::wstring> browser_standin_runs() { return program_standin_runs(k_browser_image); }

HANDLE browser_standin_ran_event() { return program_standin_ran_event(k_browser_image); }

void install_control_panel_standin() { install_program_standin(k_control_panel_standin); }

std::vector<std::wstring> control_panel_standin_runs() { return program_standin_runs(k_control_panel_image); }

HANDLE control_panel_standin_ran_event() { return program_standin_ran_event(k_control_panel_image); }

DWORD start_explorer_standin() {
  install_program_standin(k_explorer_standin);
  plan_program_standin(k_explorer_image, {standin::hang});
  const HANDLE token = unelevated_token();
  if (!token) return 0;
  const HANDLE ran = program_standin_ran_event(k_explorer_image);
  std::wstring line = L"\"" + std::wstring(k_explorer_standin) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &started);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) {
    CloseHandle(ran);
    ADD_FAILURE() << "CreateProcessAsUserW " << error;
    return 0;
  }
  // Running once it has recorded its start.
  EXPECT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
  CloseHandle(ran);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return started.dwProcessId;
}

void end_explorer_standin(DWORD process_id) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
  if (!process) return;
  TerminateProcess(process, 0);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

}  // namespace plx::testing
