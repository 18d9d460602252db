// The software-updater stop action, called by its export name, against a process of the machine that
// serves the software-health and product-update services' interfaces from a script and records the calls
// it receives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/exports/tests/custom_action_fixture.h"
#include "platform/windows.h"

namespace {

class StopSoftwareUpdater : public plx::testing::custom_action_test {
 protected:
  void SetUp() override {
    custom_action_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/platform_service_peer.exe"),
                               "platform_service_peer");
  }
  void TearDown() override {
    StopService();
    custom_action_test::TearDown();
  }

  // Starts the services with the script and waits until they are published.
  void StartService(const std::vector<std::string>& script) {
    record_ = machine().host_c("calls-" + std::to_string(++started_) + ".txt").string();
    std::wstring line = L"\"C:\\Program Files\\Test\\platform_service_peer.exe\" svc_" +
                        std::to_wstring(started_) + L" svc_ready \"" + plx::platform::from_utf8(record_) + L"\"";
    for (const std::string& entry : script) line += L" " + plx::platform::from_utf8(entry);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"svc_ready");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    CloseHandle(process.hThread);
    service_ = process.hProcess;
    const HANDLE both[2] = {ready, service_};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the service ended early";
    CloseHandle(ready);
  }
  void StopService() {
    if (!service_) return;
    TerminateProcess(service_, 0);
    WaitForSingleObject(service_, INFINITE);
    CloseHandle(service_);
    service_ = nullptr;
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> calls;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }

 private:
  HANDLE service_ = nullptr;
  std::string record_;
  int started_ = 0;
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

TEST_F(StopSoftwareUpdater, WithoutTheServicesNothingHappensAndTheActionReturns) {
  EXPECT_EQ(Call("_AcsStopSoftwareUpdater@16"), 0);
}

}  // namespace
