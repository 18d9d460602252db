// The `machine` tool's own commands: init, path, processes and its usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

class MachineTool : public plx::testing::machine_test {};

TEST_F(MachineTool, InitAndPathReportTheMachinesFolders) {
  std::string out;
  ASSERT_EQ(plx::testing::run_machine_tool("init", &out), 0);
  EXPECT_EQ(out, machine().root().string() + "\n");

  ASSERT_EQ(plx::testing::run_machine_tool("path 'c:\\program files\\NEW\\x.txt'", &out), 0);
  EXPECT_EQ(out, machine().host_c("Program Files/NEW/x.txt").string() + "\n");

  EXPECT_EQ(plx::testing::run_machine_tool("path 'C:\\bad|name'", &out), 1);
  EXPECT_EQ(out, "ERROR: The filename, directory name, or volume label syntax is incorrect.\n");
}

TEST_F(MachineTool, ProcessesListsARunningProgramWithItsParent) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/peer.exe"));
  wchar_t command_line[] = L"\"C:\\Program Files\\Test\\peer.exe\" wait";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

  std::string out;
  ASSERT_EQ(plx::testing::run_machine_tool("processes", &out), 0);
  bool found = false;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    DWORD pid = 0, parent = 0;
    if (!(fields >> pid >> parent)) continue;
    if (pid == pi.dwProcessId) {
      found = true;
      EXPECT_EQ(parent, GetCurrentProcessId());
      EXPECT_NE(line.find("C:\\Program Files\\Test\\peer.exe"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(found) << out;
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(MachineTool, UnknownCommandsShowTheUsage) {
  std::string out;
  EXPECT_EQ(plx::testing::run_machine_tool("", &out), 2);
  EXPECT_EQ(plx::testing::run_machine_tool("frobnicate", &out), 2);
  EXPECT_NE(out.find("usage: machine init"), std::string::npos);
  EXPECT_EQ(plx::testing::run_machine_tool("path", &out), 2);
}

}  // namespace
