// The update task's wait follows the connectivity service: infinite while the machine is offline, logged once
// each way, and the stored time again once the service reports the Internet back.
#include <string>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/corvil/scheduling_params.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace rpc = plx::event_routing::rpc;
using namespace plx::corvilsync;

std::size_t logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : plx::log::testing::calls_snapshot()) n += c.site.rfind("corvsync|", 0) == 0 && c.text == text;
  return n;
}

class SchedulingParams : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({L"test.corvil.syncer", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup", nullptr));
    settings_.SetConfigFile(L"C:\\Setup\\config.def");
  }
  void TearDown() override {
    transport_->Close(0);
    transport_.reset();
    machine_test::TearDown();
  }

  std::shared_ptr<rpc::IModule> transport_;
  CorvilSyncerSettings settings_;
};

TEST_F(SchedulingParams, OfflineTheWaitIsInfiniteUntilTheServiceReportsTheInternet) {
  plx::testing::connectivity_peer peer(machine(), L"test.corvil.nixo", L"test.corvil.syncer",
                                       R"({"ipv4": 100, "ipv6": 0})");
  ASSERT_TRUE(peer.ready());
  const auto connectivity = std::make_shared<NetworkConnectivity>();
  ConfigUpdaterSchedulingParams params(settings_, connectivity);
  params.SetNextUpdate(CurrentUnixTime() - 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(params.get_wait_interval(), plx::threading::infinite);
  EXPECT_EQ(logged("Update postponed, no internet connectivity"), 1u);
  EXPECT_EQ(settings_.GetInt64(L"NextUpdate", 0), params.NextUpdate()) << "the planned time stays";

  peer.changed(R"({"connectivity": {"ipv4": 500, "ipv6": 0}})");
  for (int i = 0; i < 6000 && !connectivity->IsOnline(); ++i) Sleep(10);
  ASSERT_TRUE(connectivity->IsOnline());
  EXPECT_EQ(params.get_wait_interval(), 0);
  EXPECT_EQ(params.get_wait_interval(), 0);
  EXPECT_EQ(logged("Update scheduled, internet connectivity restored"), 1u);
  EXPECT_EQ(logged("Update postponed, no internet connectivity"), 1u);
}

}  // namespace
