// The installed-products service's notification across processes: the bus service peer sends
// "lumic.global.notification" as ad-hoc events, and this process (a Dorad antivirus module keeping its data
// in the installed-products registry) republishes to its subscriber only what reached its primary endpoint;
// what it republishes stays in this process, also for a peer of another session that asked for its events.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/strings/conversions.h"
#include "services/lumic/lumic_events.h"
#include "services/lumic/tests/lumic_test_support.h"
#include "tests/support/bus_service_peer.h"
#include "tests/support/session_users.h"

namespace plx::lumic {
namespace {

namespace rpc = event_routing::rpc;

constexpr char k_finished[] = R"({"product_name": "dorad-av", "state": "finished", "operation": "install", "id": "i"})";

std::string BindingOf(const rpc::endpoint_descr& endpoint) {
  return strings::ToUtf8(rpc::full_endpoint_descr(endpoint, 0).string_binding);
}

class LumicProcesses : public testing::LumicMachine {};

TEST_F(LumicProcesses, TheServicesAdHocNotificationReachesTheSubscriber) {
  StartTransport(L"lumic_test");
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<LumicData> seen;
  const auto cookie = RegisterLumicEventHandler(branding::Product::av, LumicState::Finished,
                                                event_routing::GetEventRouting()->CreateSerialTaskQueue(),
                                                [&](const LumicData& data) {
                                                  const std::lock_guard guard(lock);
                                                  seen.push_back(data);
                                                  arrived.notify_all();
                                                });
  plx::testing::bus_service_peer service(machine(), L"lumic_service", L"lumic_test");
  ASSERT_TRUE(service.ready());
  // Not this product's subscription first, then the one it asked for: they arrive in order.
  service.command({"adhoc", "lumic.global.notification",
                   R"({"product_name": "dorad-av", "state": "progress", "operation": "update", "id": "no"})"},
                  "sent");
  service.command({"adhoc", "lumic.global.notification",
                   R"({"product_name": "dorad-av", "state": "finished", "operation": "install", "id": "yes", )"
                   R"("finished": {"result": 0, "restart_required": 1, "silent": false}})"},
                  "sent");
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(120), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].id, "yes");
  EXPECT_EQ(seen[0].product_id, L"dorad-av");
  EXPECT_EQ(seen[0].operation, LumicOperation::Install);
  ASSERT_TRUE(seen[0].finished.has_value());
  EXPECT_TRUE(seen[0].finished->restart_required);
}

// Each ad-hoc event goes to one endpoint of this process and is handled before the peer's send returns: the
// endpoint it arrived on, as the transport names it, decides. The transport always names the receiver by its
// binding ("rpc_receiver_endpoint_id"), here with the primary endpoint's object UUID in it.
TEST_F(LumicProcesses, OnlyTheNotificationThatArrivedOnThePrimaryEndpointIsRepublished) {
  rpc::endpoint_descr primary{L"lumic_test", rpc::endpoint_kind_global, {}};
  ASSERT_EQ(UuidCreate(&primary.object_uuid), RPC_S_OK);
  StartTransport(primary);
  const rpc::endpoint_descr other{L"lumic_other", rpc::endpoint_kind_global, {}};
  // Published for ad-hoc events as the primary one is, until the transport closes.
  const auto second = transport->CreateEndpoint(other, rpc::RpcEndpointFlags::none, 0, 0,
                                                [](std::uint32_t) { return true; }, nullptr);
  testing::RepublishedRecorder recorder;
  const auto cookie =
      RegisterLumicEventHandler(branding::Product::unknown, LumicState::None, nullptr, [](const LumicData&) {});
  plx::testing::bus_service_peer service(machine(), L"lumic_service", L"lumic_test");
  ASSERT_TRUE(service.ready());
  const struct {
    const char* name;
    std::string binding;
    std::size_t republished;
  } cases[] = {
      {"another endpoint of this process", BindingOf(other), 0},
      {"the primary endpoint with its object", BindingOf(primary), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sent = service.command({"adhoc_to", c.binding, "lumic.global.notification", k_finished}, "sent");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], "0") << "the call failed";
    EXPECT_EQ(recorder.Paths(), std::vector<std::string>(c.republished, "plx.lumic.av.finished.install.v1"));
  }
}

// This process runs as the system in session 0; the peer runs as Anna in her session 2 and asks this
// process to resend its "plx.lumic.*" events there.
class LumicAcrossSessions : public testing::LumicMachine {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    plx::testing::add_session_user(p, "Anna", "S-1-5-21-3623811015-3361044348-30300820-1002", 2);
    return p;
  }
  void SetUp() override {
    LumicMachine::SetUp();
    StartTransport(L"lumic_test");
  }

  // A record of this product on `path`, sent with "synchronous": whatever is resent has arrived when this
  // returns.
  static void Publish(const std::string& path, event_routing::routing_parameters parameters) {
    const auto holder = serialization::BinSerialization()->CreateData(k_lumic_data_type_name);
    ASSERT_NE(holder, nullptr);
    auto* data = serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*holder);
    ASSERT_NE(data, nullptr);
    std::get<0>(*data->PrepareForWriting()).product = branding::Product::av;
    parameters["synchronous"] = {0xFFFFFFFF, ""};
    event_routing::Broadcast(path, holder, parameters);
  }
};

TEST_F(LumicAcrossSessions, WhatIsRepublishedNeverReachesAPeerOfAnotherSession) {
  testing::RepublishedRecorder recorder;
  const auto cookie =
      RegisterLumicEventHandler(branding::Product::av, LumicState::None, nullptr, [](const LumicData&) {});
  const HANDLE anna = plx::testing::session_user_token(2);
  ASSERT_NE(anna, nullptr);
  plx::testing::bus_service_peer peer(machine(), L"lumic_listener", L"lumic_test", {}, anna);
  CloseHandle(anna);
  ASSERT_TRUE(peer.ready());
  DWORD own_session = 0;
  DWORD peer_session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &own_session));
  ASSERT_TRUE(ProcessIdToSessionId(peer.pid(), &peer_session));
  ASSERT_EQ(peer_session, 2u);
  ASSERT_NE(own_session, peer_session);
  peer.command({"listen", "plx.lumic.*"}, "listening");

  // The same kind of record on the peer's mask: the target session decides whether it is resent there.
  const struct {
    const char* path;
    std::optional<std::int64_t> target_session;
    bool reaches;
  } cases[] = {
      {"plx.lumic.av.any.v1", std::nullopt, true},
      {"plx.lumic.av.every.v1", -2, true},
      {"plx.lumic.av.peers.v1", peer_session, true},
      {"plx.lumic.av.own.v1", own_session, false},
      {"plx.lumic.av.none.v1", -3, false},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    event_routing::routing_parameters parameters;
    if (c.target_session) parameters["target_session"] = {*c.target_session, ""};
    Publish(c.path, parameters);
    if (c.reaches) expected.push_back(std::string(c.path) + " " + k_lumic_data_type_name);
  }
  // The republished notification: handled and republished here before the peer's send returns.
  const std::string binding = BindingOf({L"lumic_test", rpc::endpoint_kind_global, {}});
  EXPECT_EQ(peer.command({"adhoc_to", binding, "lumic.global.notification", k_finished}, "sent").back(), "0");
  const std::vector<testing::Republished> here = recorder.Take();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.back().path, "plx.lumic.av.finished.install.v1");
  EXPECT_EQ(here.back().target_session, -3);

  // Whatever this process resends has left it once its bus's handlers ended; a last record goes after it to
  // the same endpoint, and the peer closes its transport (ending the calls it took) before it ends.
  event_routing::GetEventRouting()->WaitForAsyncHandlers();
  Publish("plx.lumic.av.last.v1", {});
  expected.push_back(std::string("plx.lumic.av.last.v1 ") + k_lumic_data_type_name);
  peer.finish();
  EXPECT_EQ(peer.events(), expected);
}

}  // namespace
}  // namespace plx::lumic
