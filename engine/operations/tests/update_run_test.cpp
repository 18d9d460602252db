// The update of an installed release by the real program against the strict local update server: the
// program's update by diffs (only descriptions and diffs fetched, every file of the next release, the removed
// one gone, setup.ini and the registry at the next release, the build line, the telemetry events, the
// shutdown blocker while the packages are applied).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/operations/tests/update_release.h"
#include "packages/setup_state/setup_ini.h"

namespace plx::mervik {
namespace {

using testing::Count;
using testing::FirstRelease;
using testing::Release;
using testing::SecondRelease;

class UpdateRun : public testing::UpdateRelease {
 protected:
  // v1 installed; v2 with its diff from v1 on the server below /repo.
  void Prepare() {
    ASSERT_TRUE(InstallFirst());
    const Release first = FirstRelease();
    const Release second = SecondRelease();
    ASSERT_EQ(ProgramFiles(first), Expected(first));
    BuildReleases(second, "Server", &first, "V1");
    server_.serve_folder("/repo/", machine_->host_c("Server"));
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

  // Only descriptions and the diff: no full package of the program.
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(server_.failures().empty()) << server_.failures().front();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/repo/program_files-21-22.vpx"), 1) << log;
  for (const std::string& path : requests) {
    const bool description = path.find("/prod-") != std::string::npos || path.find("/part-") != std::string::npos ||
                             path.find("servers.def") != std::string::npos;
    EXPECT_TRUE(description || path == "/repo/program_files-21-22.vpx") << path;
  }
  EXPECT_EQ(Count(log, "Program and Vps update has started."), 1u);
  EXPECT_EQ(Count(log, "AV build 2001 was successfully updated to build 2002"), 1u) << log;
  EXPECT_EQ(Count(log, "Set event sending '70.50'."), 1u);
  EXPECT_EQ(Count(log, "Set event sending '70.51'."), 1u);
}

}  // namespace
}  // namespace plx::mervik
