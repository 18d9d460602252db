// The update of an installed release by the real program against the strict local update server: the
// program's update by diffs (only descriptions and diffs fetched, every file of the next release, the removed
// one gone, setup.ini and the registry at the next release, the build line, the telemetry events, the
// shutdown blocker while the packages are applied).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/operations/tests/makers_browser.h"
#include "engine/operations/tests/update_release.h"
#include "platform/machine/power/power.h"
#include "platform/windows.h"
#include "system/processes/processes.h"
#include "packages/setup_state/setup_ini/setup_ini.h"

namespace plx::mervik {
namespace {

using testing::Count;
using testing::FirstRelease;
using testing::Release;
using testing::SecondRelease;

// The program side comes from below the update channel of the product's settings, "stable" by default.
constexpr const char* kDiff = "/repo/~o_o~/stable/program_files-21-22.vpx";

class UpdateRun : public testing::UpdateRelease {
 protected:
  // v1 installed; v2 with its diff from v1 on the server below /repo.
  void Prepare(const plx::testing::net::answer* diff_answer = nullptr) {
    ASSERT_TRUE(InstallFirst());
    const Release first = FirstRelease();
    const Release second = SecondRelease();
    ASSERT_EQ(ProgramFiles(first), Expected(first));
    writer_->BuildReleases(second, "Server", &first, "V1");
    if (diff_answer) {
      plx::testing::net::answer a = *diff_answer;
      a.file = machine_->host_c("Server/program_files-21-22.vpx");
      plx::testing::net::expectation e;
      e.path = kDiff;
      server_->expect(e, a);
    }
    server_->serve_folder("/repo/", machine_->host_c("Server"));
  }
  DWORD Update(const std::wstring& operation) { return RunProgram(L"/instop:" + operation + L" /silent"); }
};

TEST_F(UpdateRun, TheProgramUpdateBringsTheNextReleaseByItsDiffs) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const DWORD code = Update(L"update_program");
  const std::string log = EngineLog();
  ASSERT_EQ(code, 0u) << log;

  const Release second = SecondRelease();
  EXPECT_EQ(ProgramFiles(FirstRelease()).count("gone.txt"), 0u) << "the file v2 removes\n" << log;
  EXPECT_EQ(ProgramFiles(second), Expected(second));
  EXPECT_EQ(ReleaseValue(L"program"), L"program v2");
  SetupIni ini;
  ini.SetSetupFolder(testing::kSetupFolder, false);
  ASSERT_TRUE(ini.Read());
  EXPECT_EQ(ini.parts[L"program"].current.version, static_cast<std::int32_t>(testing::ProgramVersion(2002)));
  // Without the maker's browser on the machine its component is recorded as not installed.
  ASSERT_EQ(ini.parts[L"program"].groups.count(L"qis_cmp_kelvane"), 1u);
  EXPECT_EQ(ini.parts[L"program"].groups[L"qis_cmp_kelvane"], 0);

  // Only descriptions and the diff: no full package of the program.
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(server_->failures().empty()) << server_->failures().front();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kDiff), 1) << log;
  for (const std::string& path : requests) {
    const bool description = path.find("/prod-") != std::string::npos || path.find("/part-") != std::string::npos ||
                             path.find("servers.def") != std::string::npos;
    EXPECT_TRUE(description || path == kDiff) << path;
  }
  EXPECT_EQ(Count(log, "Program and Vps update has started."), 1u);
  EXPECT_EQ(Count(log, "AV build 2001 was successfully updated to build 2002"), 1u) << log;
  EXPECT_EQ(Count(log, "Set event sending '70.50'."), 1u);
  EXPECT_EQ(Count(log, "Set event sending '70.51'."), 1u);
}

// At equal versions the program's update runs every part's actions again and reports no build change.
TEST_F(UpdateRun, AProgramUpdateAtEqualVersionsUpdatesAgainWithoutABuildLine) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  // The maker's browser is present here: its component is not recorded as missing.
  ASSERT_NO_FATAL_FAILURE(testing::InstallMakersBrowser(testing::kProgramFolder));
  ASSERT_EQ(Update(L"update_program"), 0u) << EngineLog();
  // Someone changed a value of the program's script since: the second update sets it again.
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, testing::kReleaseKey, L"program", L"changed", REG_SZ));
  ASSERT_EQ(Update(L"update_program"), 0u) << EngineLog();
  const std::string log = EngineLog();
  EXPECT_EQ(Count(log, "Program and Vps update has started."), 2u) << log;
  EXPECT_EQ(Count(log, "AV build"), 1u) << "only the first update changed the build";
  EXPECT_EQ(ReleaseValue(L"program"), L"program v2");
  const Release second = SecondRelease();
  EXPECT_EQ(ProgramFiles(second), Expected(second));
  SetupIni ini;
  ini.SetSetupFolder(testing::kSetupFolder, false);
  ASSERT_TRUE(ini.Read());
  EXPECT_EQ(ini.parts[L"program"].groups.count(L"qis_cmp_kelvane"), 0u);
}

std::size_t BlockerProcesses() {
  std::size_t n = 0;
  systools::ForEachProcess([&](const PROCESSENTRY32W& entry) { n += platform::iequals(entry.szExeFile, L"haltrun.exe"); });
  return n;
}

// While the diff comes (the server holds its body back), the blocker runs and refuses the end of the session;
// when the update has returned it is gone.
TEST_F(UpdateRun, TheShutdownBlockerRunsWhileThePackagesAreApplied) {
  plx::testing::net::answer held;
  held.stall_ms = 8000;
  ASSERT_NO_FATAL_FAILURE(Prepare(&held));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring command = L"\"C:\\Program Files\\Dorad\\mervik.exe\" /instop:update_program /silent";
  PROCESS_INFORMATION engine{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &engine));
  CloseHandle(engine.hThread);
  bool asked = false;
  while (!asked && WaitForSingleObject(engine.hProcess, 50) == WAIT_TIMEOUT) {
    for (const auto& request : server_->requests()) asked = asked || request.target == kDiff;
  }
  ASSERT_TRUE(asked) << EngineLog();
  EXPECT_EQ(BlockerProcesses(), 1u);
  EXPECT_NE(FindWindowW(L"doradShutdownBlockReasonClass", nullptr), nullptr);
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  ASSERT_FALSE(platform::recorded_power_requests().empty());
  EXPECT_TRUE(platform::recorded_power_requests().back().blocked);

  ASSERT_EQ(WaitForSingleObject(engine.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(engine.hProcess, &code);
  CloseHandle(engine.hProcess);
  EXPECT_EQ(code, 0u) << EngineLog();
  EXPECT_EQ(BlockerProcesses(), 0u);
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_FALSE(platform::recorded_power_requests().back().blocked);
}

}  // namespace
}  // namespace plx::mervik
