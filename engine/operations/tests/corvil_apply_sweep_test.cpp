// Kill-anywhere sweep of the remote configuration's fetch and Apply: a peer fetches a new config.def and
// config.ini and moves them over the setup folder's, killed right before its K-th change for every K it has;
// each file is then the old one or the new one, never torn or missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/operations/tests/corvil_fixture.h"
#include "engine/operations/tests/peers/corvil_apply_files.h"
#include "tests/support/host_peer.h"

namespace plx::mervik {
namespace {

using testing::kNewDefinitions;
using testing::kNewLocal;
using testing::kOldDefinitions;
using testing::kOldLocal;
using testing::kSetup;
using testing::Text;

const std::wstring kDef = std::wstring(kSetup) + L"\\config.def";
const std::wstring kIni = std::wstring(kSetup) + L"\\config.ini";

class CorvilApplySweep : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    files::create_directories(kSetup);
    testing::PutServers(kSetup, "CorvilUrl=https://cfg.dorad.test/sync\n");
    testing::Put(kDef, kOldDefinitions);
    testing::Put(kIni, kOldLocal);
  }
  static int Run(const std::vector<std::string>& env = {}) {
    return plx::testing::wait_host_peer(plx::testing::start_host_peer("corvil_apply_peer", {}, env));
  }
};

TEST_F(CorvilApplySweep, EveryKillLeavesEachFileOldOrNew) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-changes-" + std::to_string(::getpid()) + "-corvil.log")).string();
  std::filesystem::remove(log);
  const int counted = Run({"DORAD_CHANGE_LOG=" + log});
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  ASSERT_EQ(Text(kDef), kNewDefinitions);
  ASSERT_EQ(Text(kIni), kNewLocal);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_FALSE(changes.empty());

  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    testing::Put(kDef, kOldDefinitions);
    testing::Put(kIni, kOldLocal);
    const int status = Run({"DORAD_CRASH_AT=" + std::to_string(k)});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string definitions = Text(kDef);
    const std::string local = Text(kIni);
    EXPECT_TRUE(definitions == kOldDefinitions || definitions == kNewDefinitions) << definitions;
    EXPECT_TRUE(local == kOldLocal || local == kNewLocal) << local;
  }
  // What the last killed run left does not stop the next one.
  const int next = Run();
  EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_EQ(Text(kDef), kNewDefinitions);
  EXPECT_EQ(Text(kIni), kNewLocal);
}

}  // namespace
}  // namespace plx::mervik
