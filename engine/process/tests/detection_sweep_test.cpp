// Kill-anywhere sweep of detection's guessing save: a peer detects a product whose setup.ini lacks its
// product id and a part name, and is killed right before its K-th change, for every K; afterwards setup.ini
// is the old file or the new one, never a torn mix, and the next detection completes it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/process/tests/detection_fixture.h"
#include "platform/machine/machine.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using namespace testing;

// The installed product with a state that needs guesses, the same bytes on every machine.
void PrepareProduct() {
  ASSERT_TRUE(files::create_directories(L"C:\\Settings\\Data"));
  ASSERT_TRUE(files::create_directories(L"C:\\Settings\\Defs"));
  RegisterProduct(L"25.3", 2214);
  SetupIni state = CompleteState();
  state.guid = L"00000000-0000-4000-8000-000000000001";
  state.guid_created = 1700000000;
  state.product_id.clear();
  state.parts[L"vps"].current.name.clear();
  WriteState(state);
}

struct PeerRun {
  int status = -1;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
};

PeerRun DetectOnFreshMachine(const std::vector<std::string>& env) {
  const plx::testing::temp_machine machine;
  PeerRun run;
  PrepareProduct();
  run.before = test::FileBytes(kSetupIni);
  run.status = plx::testing::wait_host_peer(plx::testing::start_host_peer("installed_product_peer", {}, env));
  run.after = test::FileBytes(kSetupIni);
  return run;
}

TEST(DetectionSweep, AKilledGuessingSaveLeavesTheOldOrTheNewSetupIni) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-detection-changes-" + std::to_string(::getpid()) + ".log"))
                              .string();
  std::filesystem::remove(log);
  const PeerRun whole = DetectOnFreshMachine({"DORAD_CHANGE_LOG=" + log});
  ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.status;
  ASSERT_NE(whole.after, whole.before);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_GE(changes.size(), 2u);  // at least the temporary copy and its move over setup.ini

  bool saw_old = false;
  bool saw_new = false;
  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    const PeerRun killed = DetectOnFreshMachine({"DORAD_CRASH_AT=" + std::to_string(k)});
    EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.status;
    EXPECT_EQ(killed.before, whole.before);
    EXPECT_TRUE(killed.after == whole.before || killed.after == whole.after)
        << "setup.ini of " << killed.after.size() << " bytes";
    saw_old = saw_old || killed.after == whole.before;
    saw_new = saw_new || killed.after == whole.after;
  }
  // The sweep reaches both sides of the move that replaces the file; where the move is the run's last change,
  // the whole run is its new side.
  EXPECT_TRUE(saw_old);
  EXPECT_TRUE(saw_new || changes.back().rfind("MoveFileExW\t", 0) == 0) << changes.back();
}

TEST(DetectionSweep, TheNextDetectionCompletesAStateLeftOld) {
  const plx::testing::temp_machine machine;
  PrepareProduct();
  const int killed = plx::testing::wait_host_peer(plx::testing::start_host_peer("installed_product_peer", {}, {"DORAD_CRASH_AT=1"}));
  ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("installed_product_peer", {}, {}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const SetupIni saved = ReadState();
  EXPECT_EQ(saved.product_id, L"qis");
  EXPECT_EQ(saved.parts.at(L"vps").current.name, L"vps_windows");
}

}  // namespace
}  // namespace plx::mervik
