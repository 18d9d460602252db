// The program's update killed (SIGKILL before its K-th change to the machine) while the commit pushes its
// files, then the machine restarted: the files of v1 are all v1 or all v2 as one set, no staged copy is left,
// each registry value is its v1 or its v2 form, setup.ini names the side the files are on, and a second update
// completes v2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/operations/tests/update_release.h"
#include "packages/setup_state/setup_ini/setup_ini.h"

namespace plx::mervik {
namespace {

using testing::bytes;
using testing::FirstRelease;
using testing::Release;
using testing::SecondRelease;

class UpdateKill : public testing::UpdateRelease {
 protected:
  void Prepare() {
    // This process reads the fault settings at its first change: made now, before a test sets them for the
    // program it starts.
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Warm", nullptr));
    ASSERT_TRUE(InstallFirst());
    const Release first = FirstRelease();
    writer_->BuildReleases(SecondRelease(), "Server", &first, "V1");
    server_->serve_folder("/repo/", machine_->host_c("Server"));
  }
  DWORD Update(const std::wstring& variable, const std::wstring& value) {
    SetEnvironmentVariableW(variable.c_str(), value.c_str());
    const DWORD code = RunProgram(L"/instop:update_program /silent");
    SetEnvironmentVariableW(variable.c_str(), nullptr);
    return code;
  }
  static std::uint32_t InstalledProgramVersion() {
    SetupIni ini;
    ini.SetSetupFolder(testing::kSetupFolder, false);
    if (!ini.Read()) return 0;
    return static_cast<std::uint32_t>(ini.parts[L"program"].current.version);
  }
  // The side the v1 files are on: 1 or 2, 0 when they are mixed.
  static int FilesSide() {
    const Release first = FirstRelease();
    const Release second = SecondRelease();
    std::map<std::string, bytes> found = ProgramFiles(first);
    for (const auto& [name, content] : ProgramFiles(second)) found[name] = content;
    found.erase("new.txt");  // v2 may have added it either way
    std::map<std::string, bytes> v1 = Expected(first);
    std::map<std::string, bytes> v2 = Expected(second);
    v2.erase("new.txt");
    if (found == v1) return 1;
    if (found == v2) return 2;
    return 0;
  }
};

// The changes of one whole update, from the change log: the indices (1-based) of the commit's file pushes.
std::vector<unsigned> CommitPushes(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<unsigned> pushes;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    const bool move = line.rfind("MoveFileExW\t", 0) == 0 && line.find("plx") != std::string::npos &&
                      line.find(".tmp -> ") != std::string::npos;
    if (move) pushes.push_back(n);
  }
  return pushes;
}

TEST_F(UpdateKill, AKilledCommitLeavesOneSideAfterTheRestartAndTheNextUpdateCompletes) {
  // A whole run first, to learn where its commit pushes the files.
  std::vector<unsigned> pushes;
  {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const auto log = machine_->root() / "changes.log";
    ASSERT_EQ(Update(L"DORAD_CHANGE_LOG", log.wstring()), 0u) << EngineLog();
    pushes = CommitPushes(log);
    ASSERT_GE(pushes.size(), 3u) << "data.bin, tool.exe and new.txt are pushed";
  }
  // Before the first push, between the pushes and after the last one.
  std::vector<unsigned> kills = {pushes.front(), pushes[1], pushes.back(), pushes.back() + 1};
  for (const unsigned k : kills) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    server_->stop();
    machine_.reset();
    MakeUpdateMachine();
    ASSERT_NO_FATAL_FAILURE(Prepare());
    EXPECT_NE(Update(L"DORAD_CRASH_AT", std::to_wstring(k)), 0u);
    // The installation's own clean-up of its container folder may find nothing left to delete; the restart
    // itself must happen.
    std::string restart;
    plx::testing::run_machine_tool("restart", &restart);
    ASSERT_NE(restart.find("boot id:"), std::string::npos) << restart;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_->host_c("Program Files"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with("plx") && name.ends_with(".tmp")) << "staged copy left: " << entry.path();
    }

    const int side = FilesSide();
    EXPECT_NE(side, 0) << "the files are mixed";
    const std::wstring value = ReleaseValue(L"program");
    EXPECT_TRUE(value == L"program v1" || value == L"program v2") << platform::to_utf8(value);
    if (side != 0) {
      EXPECT_EQ(InstalledProgramVersion(), testing::ProgramVersion(side == 1 ? 2001 : 2002));
    }
    ASSERT_EQ(RunProgram(L"/instop:update_program /silent"), 0u) << EngineLog();
    const Release second = SecondRelease();
    EXPECT_EQ(ProgramFiles(second), Expected(second));
    EXPECT_EQ(ProgramFiles(FirstRelease()).count("gone.txt"), 0u);
    EXPECT_EQ(ReleaseValue(L"program"), L"program v2");
    EXPECT_EQ(InstalledProgramVersion(), testing::ProgramVersion(2002));
  }
}

}  // namespace
}  // namespace plx::mervik
