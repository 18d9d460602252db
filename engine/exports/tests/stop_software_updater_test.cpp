// The software-updater stop action, called by its export name, against a service of the machine running as
// LocalSystem that serves the software-health and product-update services' interfaces from a script and
// records the calls it receives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/exports/tests/custom_action_fixture.h"
#include "platform/windows.h"
#include "services/platform_clients/tests/platform_service_machine.h"

namespace {

class StopSoftwareUpdater : public plx::testing::custom_action_test {
 protected:
  void SetUp() override {
    custom_action_test::SetUp();
    service_.emplace();
  }
  void TearDown() override {
    service_.reset();
    custom_action_test::TearDown();
  }

  // Starts the services as LocalSystem with the script and waits until they are published.
  void StartService(const std::vector<std::string>& script) { service_->start(script); }
  void StopService() { service_->stop(); }
  std::vector<std::string> Received() const { return service_->calls(); }

  std::optional<pxp::testing::platform_service> service_;
};

TEST_F(StopSoftwareUpdater, AnUpdateIsCancelledAndStoppedAndTheServiceReinitialisedUnlessACallFails) {
  struct stop_case {
    std::vector<std::string> script;
    std::vector<std::string> calls;
  };
  const std::string cancel = R"(Vtu_SendProductMessage("","Cancel"))";
  const stop_case cases[] = {
      {{"Kernvit_State=0:2"}, {"Kernvit_State", cancel, "Kernvit_Stop", "Kernvit_Reinitialize"}},
      {{"Kernvit_State=0:2", "Kernvit_Stop=1", "Kernvit_Reinitialize=1"},
       {"Kernvit_State", cancel, "Kernvit_Stop", "Kernvit_Reinitialize"}},
      {{"Kernvit_State=0:1"}, {"Kernvit_State", "Kernvit_Reinitialize"}},
      {{"Kernvit_State=0:4"}, {"Kernvit_State", "Kernvit_Reinitialize"}},
      {{"Kernvit_State=0:0"}, {"Kernvit_State"}},
      {{"Kernvit_State=0:5"}, {"Kernvit_State"}},
      {{"Kernvit_State=1722:2"}, {"Kernvit_State"}},
      {{"Kernvit_State=0:2", "Vtu_SendProductMessage=5"}, {"Kernvit_State", cancel}},
      {{"Kernvit_State=0:2", "Kernvit_Stop=7"}, {"Kernvit_State", cancel, "Kernvit_Stop"}},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.script.back());
    StartService(c.script);
    EXPECT_EQ(Call("_AcsStopSoftwareUpdater@16"), 0) << "the action returns quietly";
    EXPECT_EQ(Received(), c.calls);
    StopService();
  }
}

TEST_F(StopSoftwareUpdater, AServerOfAnotherAccountUnderTheServicesInterfacesGetsNoCallAndTheActionReturns) {
  service_->start_as_caller({"Kernvit_State=0:2"});
  EXPECT_EQ(Call("_AcsStopSoftwareUpdater@16"), 0);
  EXPECT_EQ(Received(), std::vector<std::string>{}) << "no update was cancelled, nothing stopped";
}

TEST_F(StopSoftwareUpdater, WithoutTheServicesNothingHappensAndTheActionReturns) {
  EXPECT_EQ(Call("_AcsStopSoftwareUpdater@16"), 0);
}

}  // namespace
