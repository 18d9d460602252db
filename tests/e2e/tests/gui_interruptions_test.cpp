// The interactive installation ended from outside: another process of the product asks the running setup to
// close over the machine's RPC (it closes on page 1 and installs nothing; during the progress it answers
// that it is not closing and completes), and mervik.exe killed while the toaster shows (the session keeps
// nothing of its windows, and after the restart every file of the release is absent or whole).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "tests/e2e/gui_road.h"
#include "tests/support/hard_kill.h"

namespace plx::e2e {
namespace {

using event_routing::rpc::testing::endpoint_peer;

using GuiInterruptions = GuiRoad;

TEST_F(GuiInterruptions, ACloseRequestEndsTheRunOnThePageAndIsRefusedDuringTheProgress) {
  {
    SCOPED_TRACE("on page 1");
    InteractiveRun run(Command(), {});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(FirstPage(run, "close-on-page-1"));
    endpoint_peer peer(machine(), L"product-ui", L"all", {}, "engine_client_peer");
    ASSERT_TRUE(peer.ready());
    EXPECT_EQ(AskToClose(peer, run.pid()), kClosing);
    EXPECT_EQ(run.Finish(), kCancelled) << EngineLog();
    EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
    EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
    ExpectNothingLeftOf(run.pid());
  }
  ASSERT_NO_FATAL_FAILURE(NewMachine());
  {
    SCOPED_TRACE("during the progress");
    InteractiveRun run(Command(), {kThirdPackageCopied});
    ASSERT_TRUE(NextToTheProgress(run, "close-during-progress-page-1"));
    std::uint64_t percent = 0;
    ASSERT_TRUE(SlidIn(run, 0, &percent));
    endpoint_peer peer(machine(), L"product-ui", L"all", {}, "engine_client_peer");
    ASSERT_TRUE(peer.ready());
    EXPECT_EQ(AskToClose(peer, run.pid()), kNotClosing);
    run.Go();
    EXPECT_EQ(run.Finish(), 0u) << EngineLog();
    EXPECT_EQ(Differences("install"), "") << EngineLog();
    ExpectNothingLeftOf(run.pid());
  }
}

// Killed inside the commit, with the toaster on screen.
TEST_F(GuiInterruptions, AKilledRunLeavesNoWindowAndTheRestartLeavesEachFileAbsentOrWhole) {
  InteractiveRun run(Command(), {kDefinitionsPushed});
  ASSERT_TRUE(NextToTheProgress(run, "kill-page-1"));
  std::uint64_t percent = 0;
  const std::optional<session_window> toaster = SlidIn(run, 0, &percent);
  ASSERT_TRUE(toaster);
  EXPECT_TRUE(Picture(*toaster, "kill-toaster"));
  ASSERT_TRUE(plx::testing::kill_hard(run.process()));

  ExpectNothingLeftOf(run.pid());
  ASSERT_TRUE(Restart());
  std::set<std::string> states;
  for (const manifest_entry& entry : manifest()) {
    if (!entry.is_file || !entry.steps.count("install")) continue;
    const std::string state = state_of(manifest(), entry, Sources());
    states.insert(state);
    EXPECT_TRUE(state == "absent" || state == "install") << platform::to_utf8(entry.where) << ": " << state;
  }
  EXPECT_FALSE(states.empty());
}

}  // namespace
}  // namespace plx::e2e
