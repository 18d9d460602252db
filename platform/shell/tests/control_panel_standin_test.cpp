// The control panel stand-in at %SystemRoot%\System32\control.exe: started by its full path it records its
// exact command line, each run, and ends with 0.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/shell_standins.h"

namespace {

using namespace plx::testing;

class ControlPanelStandin : public machine_test {};

DWORD run_control_panel(std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(k_control_panel_standin, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    ADD_FAILURE() << "CreateProcessW " << GetLastError();
    return 0xFFFFFFFF;
  }
  EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return code;
}

TEST_F(ControlPanelStandin, EachRunRecordsItsExactCommandLineAndEndsWithZero) {
  install_control_panel_standin();
  const std::wstring first = L"C:\\Windows\\System32\\control.exe appwiz.cpl";
  const std::wstring second = L"\"C:\\Windows\\System32\\control.exe\"  /name  Microsoft.ProgramsAndFeatures ";
  EXPECT_EQ(run_control_panel(first), 0u);
  EXPECT_EQ(run_control_panel(second), 0u);
  EXPECT_EQ(control_panel_standin_runs(), (std::vector<std::wstring>{first, second}));
}

}  // namespace
