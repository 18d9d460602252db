// The runners of installers: the command line they build, exit codes and failed starts, the polling wait
// calling its progress function until the program ends, and the start under a running user-interface
// program's token (its session and user, its linked token) or none without that program.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/machine/sessions/sessions.h"
#include "system/processes/launch/process_runners.h"
#include "system/processes/processes.h"
#include "system/processes/security/tokens.h"
#include "system/processes/tests/process_fixture.h"

namespace plx::systools {
namespace {

constexpr const wchar_t* kInstaller = L"C:\\Program Files\\Test\\installer.exe";
constexpr const wchar_t* kUi = L"C:\\Program Files\\Test\\dorad_ui.exe";

// Ends every running installer stand-in with `code`.
void EndInstallers(DWORD code) {
  for (const plx_PROCESSENTRY32& entry : EnumerateProcessesWithDetails(L"installer.exe")) {
    process_handle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.process_id));
    if (process) TerminateProcess(process.get(), code);
  }
}

struct RunnerToken {
  DWORD session = 0;
  TOKEN_ELEVATION_TYPE elevation{};
  bool seen = false;
};

RunnerToken InstallerToken() {
  RunnerToken seen;
  for (const plx_PROCESSENTRY32& entry : EnumerateProcessesWithDetails(L"installer.exe")) {
    process_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.process_id));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token)) continue;
    DWORD size = 0;
    GetTokenInformation(token, TokenSessionId, &seen.session, sizeof(seen.session), &size);
    GetTokenInformation(token, TokenElevationType, &seen.elevation, sizeof(seen.elevation), &size);
    CloseHandle(token);
    seen.seen = true;
  }
  return seen;
}

// The engine as LocalSystem, the user (an administrator under UAC) in session 1.
class ProcessRunners : public testing::process_machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["run_as"] = "system";
    Json::Value user;
    user["id"] = 1;
    user["user"] = "User";
    user["state"] = "active";
    user["linked_token"] = true;
    p.document["sessions"].append(user);
    return p;
  }
  void SetUp() override {
    process_machine_test::SetUp();
    testing::install_peer(machine().host_c("Program Files/Test/installer.exe"));
    testing::install_peer(machine().host_c("Program Files/Test/dorad_ui.exe"));
  }
  void TearDown() override {
    EndInstallers(0);
    for (ProcessInfo& p : ui_) {
      TerminateProcess(p.process, 0);
      WaitForSingleObject(p.process, INFINITE);
    }
    ui_.clear();
    process_machine_test::TearDown();
  }
  // The user interface program in the user's session under the user's limited token, as the shell starts it.
  void StartUi() {
    std::vector<process_handle> tokens = GetSessionUserTokens(false);
    ASSERT_FALSE(tokens.empty());
    CreateProcessOptions options;
    options.command_line = L"\"" + std::wstring(kUi) + L"\" wait";
    ui_.push_back(CreateProcessWithToken(options, tokens[0].get()));
  }

  std::vector<ProcessInfo> ui_;
};

TEST_F(ProcessRunners, TheCommandIsQuotedUnlessItIsAlready) {
  EXPECT_EQ(RunnerCommandLine(L"C:\\Setup\\a b.exe", L"-x \"y\""), L"\"C:\\Setup\\a b.exe\" -x \"y\"");
  EXPECT_EQ(RunnerCommandLine(L"\"C:\\Setup\\a.exe\" /q", L"-x"), L"\"C:\\Setup\\a.exe\" /q -x");
  EXPECT_EQ(RunnerCommandLine(L"C:\\a.exe", L""), L"\"C:\\a.exe\" ");
}

TEST_F(ProcessRunners, TheWaitGivesTheWholeExitCodeAndAFailedStartItsError) {
  DWORD code = 0;
  EXPECT_TRUE(RunProcessAndWait(testing::k_peer, L"exit C0000135", &code));
  EXPECT_EQ(code, 0xC0000135u);
  code = 0;
  EXPECT_FALSE(RunProcessAndWait(L"C:\\Program Files\\Test\\missing.exe", L"exit 3", &code));
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  code = 0;
  EXPECT_FALSE(RunProcessPolling(L"C:\\Program Files\\Test\\missing.exe", L"exit 3", &code, {}));
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ProcessRunners, ThePollingWaitCallsItsProgressUntilTheProgramEnds) {
  int calls = 0;
  DWORD code = 0;
  // The program waits until the third progress call ends it: every call came while it ran.
  EXPECT_TRUE(RunProcessPolling(kInstaller, L"wait", &code, [&] {
    EXPECT_TRUE(InstallerToken().seen) << "called while the program runs";
    if (++calls == 3) EndInstallers(0x2A);
  }));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(code, 0x2Au);
}

TEST_F(ProcessRunners, TheUiTokenStartNeedsTheRunningUiAndTakesItsSessionAndLinkedToken) {
  DWORD code = 0;
  const std::filesystem::path ran = machine().host_c("ran.txt");
  EXPECT_FALSE(RunProcessWithUiToken(kInstaller, L"dorad_ui.exe", L"touch C:\\ran.txt", &code, {}));
  EXPECT_FALSE(std::filesystem::exists(ran)) << "nothing starts without the user interface";

  ASSERT_NO_FATAL_FAILURE(StartUi());
  RunnerToken token;
  int calls = 0;
  EXPECT_TRUE(RunProcessWithUiToken(kInstaller, L"DORAD_UI.EXE", L"wait", &code, [&] {
    ++calls;
    token = InstallerToken();
    EndInstallers(0x2B);
  }));
  EXPECT_EQ(code, 0x2Bu);
  EXPECT_GE(calls, 1);
  ASSERT_TRUE(token.seen);
  DWORD ui_session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(ui_[0].process_id, &ui_session));
  EXPECT_EQ(token.session, ui_session);
  EXPECT_EQ(token.elevation, TokenElevationTypeFull) << "the limited token's linked one";
}

}  // namespace
}  // namespace plx::systools
