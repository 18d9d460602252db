// Kill-anywhere sweep of saving a needed reboot: a peer saves on a fresh machine and is killed right before
// its K-th change, for every K; after the restart neither the marker nor the pending-update value is left.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/state/tests/reboot_values.h"
#include "platform/machine/machine.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

// One save on a fresh machine, restarted afterwards; the peer's wait status. `left` tells whether a marker or
// the value outlived the restart.
int SaveOnFreshMachine(const std::vector<std::string>& env, bool& left) {
  const plx::testing::temp_machine machine;
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("reboot_peer", {}, env));
  plx::testing::run_machine_tool("restart");
  platform::attach_machine(machine.root());
  left = files::file_exists(test::HomeRebootMarker()) || test::UpdatePendingValueSet();
  return status;
}

TEST(RebootSweep, NoKillLeavesAMarkerBehindTheRestart) {
  const std::string log =
      (std::filesystem::temp_directory_path() / ("plx-reboot-changes-" + std::to_string(::getpid()) + ".log")).string();
  std::filesystem::remove(log);
  bool left = true;
  const int counted = SaveOnFreshMachine({"DORAD_CHANGE_LOG=" + log}, left);
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  EXPECT_FALSE(left);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_GE(changes.size(), 3u);  // the pending delete, the marker, the value

  for (std::size_t k = 1; k <= changes.size(); ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    const int status = SaveOnFreshMachine({"DORAD_CRASH_AT=" + std::to_string(k)}, left);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(left);
  }
}

}  // namespace
}  // namespace plx::mervik
