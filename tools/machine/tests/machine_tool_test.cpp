// The `machine` tool's own commands: init, path, security, processes, run and its usage errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "system/processes/security/file_security.h"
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

// A folder the machine made is open to everyone until an access list is set on it.
TEST_F(MachineTool, SecuritySetsAFoldersOwnerAndAccessListFromAnSddlText) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Kept", nullptr));
  EXPECT_FALSE(plx::systools::IsWritableOnlyByAdministrators(L"C:\\Kept"));
  std::string out;
  ASSERT_EQ(plx::testing::run_machine_tool("security 'C:\\Kept' 'O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)'",
                                           &out), 0) << out;
  EXPECT_TRUE(plx::systools::IsWritableOnlyByAdministrators(L"C:\\Kept"));
  ASSERT_EQ(plx::testing::run_machine_tool("security 'C:\\Kept' 'O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FW;;;BU)'", &out), 0);
  EXPECT_FALSE(plx::systools::IsWritableOnlyByAdministrators(L"C:\\Kept")) << "the users may write it again";

  EXPECT_EQ(plx::testing::run_machine_tool("security 'C:\\Kept' 'not a descriptor'", &out), 1);
  EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << out;
  EXPECT_FALSE(plx::systools::IsWritableOnlyByAdministrators(L"C:\\Kept")) << "a refused text changes nothing";
  EXPECT_EQ(plx::testing::run_machine_tool("security 'C:\\Missing' 'O:BAG:SYD:P(A;;FA;;;BA)'", &out), 1);
  EXPECT_EQ(plx::testing::run_machine_tool("security 'C:\\Kept'", &out), 2);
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

// A program run through the tool gets the exact command line, and its whole 32-bit exit code comes back.
TEST_F(MachineTool, RunStartsAProgramOfTheMachineAndPrintsItsWholeExitCode) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/peer.exe"));
  struct Row {
    std::string command_line;
    int status;
    std::vector<std::string> lines;  // parts of the output, in order
  };
  const Row rows[] = {
      {"'\"C:\\Program Files\\Test\\peer.exe\" exit A001'", 0, {"exit code 0xA001\n"}},
      {"'\"C:\\Program Files\\Test\\peer.exe\" exit C0000005'", 0, {"exit code 0xC0000005\n"}},
      {"'\"C:\\Program Files\\Test\\peer.exe\" report  \"two words\"'", 0,
       {"cmdline=\"C:\\Program Files\\Test\\peer.exe\" report  \"two words\"\n", "arg2=two words\n",
        "exit code 0x0\n"}},
      {"'C:\\Program Files\\Test\\missing.exe'", 2, {"ERROR: "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command_line);
    std::string out;
    EXPECT_EQ(plx::testing::run_machine_tool("run " + row.command_line, &out), row.status);
    std::size_t at = 0;
    for (const std::string& line : row.lines) {
      at = out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in " << out;
    }
  }
}

TEST_F(MachineTool, UnknownCommandsShowTheUsage) {
  std::string out;
  EXPECT_EQ(plx::testing::run_machine_tool("", &out), 2);
  EXPECT_EQ(plx::testing::run_machine_tool("frobnicate", &out), 2);
  EXPECT_NE(out.find("usage: machine init"), std::string::npos);
  EXPECT_EQ(plx::testing::run_machine_tool("path", &out), 2);
  EXPECT_EQ(plx::testing::run_machine_tool("run", &out), 2);
}

}  // namespace
