// The host program asks the self-protection driver of the machine for trust through its driver bridge: a
// child process on a machine whose profile scripts the driver's devices, each call listed in devices.log.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/machine_files.h"
#include "tests/support/mervik_standin_files.h"
#include "tests/support/program_output.h"
#include "tests/support/suite_drivers.h"

namespace {

namespace fs = std::filesystem;

class HostTrust : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = plx::testing::suite_driver_profile();
    // The host's own trust query answers "not trusted", the public device takes the trust request.
    p.document["devices"]["plxSP"]["0xB2D600CC"] = "00000000";
    p.document["devices"]["plxSP_Open"]["0xB2D60198"] = "";
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    fs::create_directories(machine().host_c("Setup"));
    fs::create_symlink(PLX_TEST_HOST_PROGRAM, machine().host_c("Setup/mervik.exe"));
    fs::create_symlink(PLX_TEST_MERVIK_STANDIN, machine().host_c("Setup/Mervik.dll"));
    fs::create_directories(plx::testing::mervik_standin_files::plan().parent_path());
    std::ofstream(plx::testing::mervik_standin_files::plan()) << "MervikRun 0xA003\n";
  }
  void Run() const {
    const auto run = plx::testing::run_program(L"\"C:\\Setup\\mervik.exe\" /instop:update_program");
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 0xA003u);
  }
  std::vector<Json::Value> DeviceCalls() const {
    std::vector<Json::Value> calls;
    std::ifstream log(machine().root() / "devices.log");
    for (std::string text; std::getline(log, text);) {
      Json::Value entry;
      std::istringstream(text) >> entry;
      calls.push_back(entry);
    }
    return calls;
  }
  static std::string HostLog() { return plx::testing::read_machine_file(ProductLogFolder() + L"\\Update.log"); }
};

TEST_F(HostTrust, ARunningDriverTrustsTheHost) {
  plx::testing::set_driver_service(L"plxSP", plx::testing::driver_state::running);
  Run();
  EXPECT_NE(HostLog().find("dorad! Self-Defense trust was successfully acquired."), std::string::npos) << HostLog();
  std::vector<Json::Value> requests;
  for (const Json::Value& call : DeviceCalls()) {
    if (call["code"].asUInt() == 0xB2D60198u) requests.push_back(call);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["device"].asString(), "plxSP_Open");
  const std::string input = requests[0]["input"].asString();
  ASSERT_EQ(input.size(), 50u) << "25 bytes";
  EXPECT_EQ(input.substr(0, 8), "6d747073") << "mtps";
  const DWORD pid = requests[0]["pid"].asUInt();
  char expected[9];
  std::snprintf(expected, sizeof expected, "%02x%02x%02x%02x", pid & 0xFF, (pid >> 8) & 0xFF, (pid >> 16) & 0xFF,
                pid >> 24);
  EXPECT_EQ(input.substr(8, 8), expected) << "the host's own process id";
  EXPECT_EQ(input.substr(16, 2), "01") << "trusted";
}

TEST_F(HostTrust, AStoppedDriverIsNotAsked) {
  plx::testing::set_driver_service(L"plxSP", plx::testing::driver_state::stopped);
  Run();
  EXPECT_NE(HostLog().find("dorad! Self-Defense trust was not acquired - SelfProtection driver is not loaded."),
            std::string::npos);
  for (const Json::Value& call : DeviceCalls()) EXPECT_NE(call["code"].asUInt(), 0xB2D60198u);
}

}  // namespace
