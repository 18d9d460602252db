// The connectivity trackers against the connectivity service's peer process: what its answers and events make
// of the two levels, the service's absence, refused queries, the network-time tracker's callback, and levels
// out of range.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "remote/corvil/network_connectivity.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace rpc = plx::event_routing::rpc;
using plx::testing::connectivity_peer;

constexpr const wchar_t* k_client = L"test.corvil.client";
constexpr const wchar_t* k_service = L"test.corvil.nixo";

std::size_t logged(const std::string& tag, int level, const std::string& text) {
  const auto calls = plx::log::testing::calls_snapshot();
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
    return c.site.rfind(tag + "|", 0) == 0 && c.level == level && c.text.find(text) != std::string::npos;
  }));
}

// The levels the network-time tracker's callback received, in order.
struct callback_record {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<plx::nixo::connectivity_e> levels;

  void operator()(plx::nixo::connectivity_e level) {
    std::lock_guard<std::mutex> guard(lock);
    levels.push_back(level);
    changed.notify_all();
  }
  std::vector<plx::nixo::connectivity_e> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return levels.size() >= n; }));
    return levels;
  }
};

class NetworkConnectivity : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({k_client, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
  }
  void TearDown() override {
    plx::log::testing::process_logger()->threshold = plx::log::level::info;
    transport_->Close(0);
    transport_.reset();
    machine_test::TearDown();
  }

  std::shared_ptr<rpc::IModule> transport_;
};

TEST_F(NetworkConnectivity, WithoutTheServiceBothTrackersReportOnline) {
  const plx::corvilsync::NetworkConnectivity syncer;
  const plx::ntp_time::NetworkConnectivity ntp;
  for (const plx::nixo::detail::ConnectivityTracker* t :
       {static_cast<const plx::nixo::detail::ConnectivityTracker*>(&syncer),
        static_cast<const plx::nixo::detail::ConnectivityTracker*>(&ntp)}) {
    EXPECT_EQ(t->Ipv4(), 500u);
    EXPECT_EQ(t->Ipv6(), 500u);
    EXPECT_TRUE(t->IsOnline());
  }
  EXPECT_EQ(logged("corvsync", plx::log::level::debug, "Internet connectivity: 500"), 1u);
  EXPECT_EQ(logged("ntp_time", plx::log::level::debug, "Internet connectivity: 500"), 1u);
}

TEST_F(NetworkConnectivity, TheServicesAnswerSetsTheLevels) {
  struct row {
    const char* answer;
    plx::nixo::connectivity_e ipv4, ipv6;
    bool online;
    bool out_of_range_logged;
  };
  const row rows[] = {
      {R"({"ipv4": 500, "ipv6": 0})", 500, 0, true, false},
      {R"({"ipv4": 100, "ipv6": 200})", 100, 200, false, false},
      {R"({"ipv4": "500", "ipv6": 7})", 0, 7, false, false},
      {R"({"ipv6": 500.9})", 0, 500, true, false},
      {R"({"ipv4": -1, "ipv6": 3})", 0, 3, false, true},
      {R"({"ipv4": 4294967296, "ipv6": 3})", 0, 3, false, true},
      {R"([500, 500])", 500, 500, true, false},  // no object: the start values stay
  };
  connectivity_peer peer(machine(), k_service, k_client, "refuse");
  ASSERT_TRUE(peer.ready());
  std::size_t queries = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.answer);
    plx::log::testing::calls().clear();
    peer.answer(r.answer);
    const plx::corvilsync::NetworkConnectivity tracker;
    EXPECT_EQ(peer.wait_for_queries(++queries).back(), "false");
    EXPECT_EQ(tracker.Ipv4(), r.ipv4);
    EXPECT_EQ(tracker.Ipv6(), r.ipv6);
    EXPECT_EQ(tracker.IsOnline(), r.online);
    EXPECT_EQ(logged("corvsync", plx::log::level::error, "out of range"), r.out_of_range_logged ? 1u : 0u);
  }
}

TEST_F(NetworkConnectivity, EventsReplaceTheLevelsAndReachTheNetworkTimeCallback) {
  connectivity_peer peer(machine(), k_service, k_client, R"({"ipv4": 500, "ipv6": 500})");
  ASSERT_TRUE(peer.ready());
  plx::ntp_time::NetworkConnectivity ntp;
  const plx::corvilsync::NetworkConnectivity syncer;
  callback_record received;
  ntp.SetChangeCallback(std::ref(received));
  ASSERT_TRUE(ntp.IsOnline());

  // Each event waits for the callback before the next, as the events travel on calls of their own.
  peer.changed("null");
  EXPECT_EQ(received.wait_for(1), (std::vector<plx::nixo::connectivity_e>{0}));
  EXPECT_EQ(ntp.Ipv4(), 0u);
  EXPECT_EQ(ntp.Ipv6(), 0u);
  peer.changed(R"({"connectivity": {"ipv4": 100, "ipv6": 500}})");
  EXPECT_EQ(received.wait_for(2).back(), 500u);
  EXPECT_EQ(ntp.Ipv4(), 100u);
  peer.changed(R"({"connectivity": 500})");
  EXPECT_EQ(received.wait_for(3).back(), 0u);
  peer.changed(R"({"connectivity": {"ipv4": -1, "ipv6": 100}})");
  EXPECT_EQ(received.wait_for(4).back(), 100u);
  EXPECT_EQ(ntp.Ipv4(), 0u) << "a negative level counts as 0";
  // The syncer's tracker followed the same events (its handler ran before or after the callback's).
  peer.changed(R"({"connectivity": {"ipv4": 500, "ipv6": 0}})");
  EXPECT_EQ(received.wait_for(5).back(), 500u);
  for (int i = 0; i < 6000 && !syncer.IsOnline(); ++i) Sleep(10);
  EXPECT_TRUE(syncer.IsOnline());
}

TEST_F(NetworkConnectivity, ARefusedQueryAfterTheServiceStartsIsLoggedAndChangesNothing) {
  connectivity_peer peer(machine(), k_service, k_client, R"({"ipv4": 100, "ipv6": 0})");
  ASSERT_TRUE(peer.ready());
  plx::ntp_time::NetworkConnectivity ntp;
  callback_record received;
  ntp.SetChangeCallback(std::ref(received));
  ASSERT_EQ(ntp.Ipv4(), 100u);

  peer.answer("refuse");
  peer.initialized();
  peer.wait_for_queries(2);
  for (int i = 0; i < 6000 && logged("ntp_time", plx::log::level::error, "Connectivity query failed") == 0; ++i)
    Sleep(10);
  EXPECT_EQ(logged("ntp_time", plx::log::level::error, "Connectivity query failed"), 1u);
  EXPECT_EQ(ntp.Ipv4(), 100u);

  // A later answered start does reach the callback: the refused one made none.
  peer.answer(R"({"ipv4": 500, "ipv6": 0})");
  peer.initialized();
  EXPECT_EQ(received.wait_for(1), (std::vector<plx::nixo::connectivity_e>{500}));
  EXPECT_TRUE(ntp.IsOnline());
}

}  // namespace
