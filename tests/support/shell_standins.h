// The desktop shell, a web browser and the control panel of the machine, all the program stand-in
// (program_standin.h): the browser and the control panel record each command line they are started with and
// exit with 0; the shell, an explorer.exe of the user's session under the user's unelevated token, runs until
// the test ends it. Tests of links and of the shell's starts use them.
//
// Thread safety: call from the test's thread while the machine is attached.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::testing {

constexpr const wchar_t* k_browser_standin = L"C:\\Program Files\\Standin Browser\\browser.exe";
// The image name under which program_standin.h plans and records the browser's runs.
constexpr const wchar_t* k_browser_image = L"browser.exe";
constexpr const wchar_t* k_explorer_standin = L"C:\\Windows\\explorer.exe";
// The control panel (%SystemRoot%\System32\control.exe): records each command line and exits with 0.
constexpr const wchar_t* k_control_panel_standin = L"C:\\Windows\\System32\\control.exe";
constexpr const wchar_t* k_control_panel_image = L"control.exe";

// Installs the browser stand-in and registers it in HKLM\Software\Classes as the open command of `scheme`
// ("<scheme>\shell\open\command" = "\"<browser>\" \"%1\"").
void register_browser_standin(const std::wstring& scheme = L"https");
// The command lines the browser was started with so far, in order.
std::vector<std::wstring> browser_standin_runs();
// A manual-reset event (the caller closes it) that the browser's next run sets once it has recorded its
// command line.
HANDLE browser_standin_ran_event();

// Installs the control panel stand-in at its place in the system folder.
void install_control_panel_standin();
// The command lines the control panel was started with so far, in order.
std::vector<std::wstring> control_panel_standin_runs();
// A manual-reset event (the caller closes it) that the control panel's next run sets once it has recorded its
// command line.
HANDLE control_panel_standin_ran_event();

// Installs the shell stand-in and starts it in the active session with its user's unelevated (limited)
// token; returns its process id.
DWORD start_explorer_standin();
// Ends a shell that start_explorer_standin started and waits for it.
void end_explorer_standin(DWORD process_id);

}  // namespace plx::testing
