// The connectivity service decides whether a pass sends: the peer process on the machine's RPC answers the
// query with its levels, and its event of a reached Internet starts a pass on the bus thread.
#include <gtest/gtest.h>

#include "framework/serialization/json/json_data.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "telemetry/records/tests/support/sender_fixture.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
namespace rpc = plx::event_routing::rpc;
using plx::testing::connectivity_peer;

constexpr const wchar_t* k_client = L"test.tolbin.client";
constexpr const wchar_t* k_peer = L"test.tolbin.connectivity";

class SenderConnectivity : public sender_test {
 protected:
  void SetUp() override {
    sender_test::SetUp();
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({k_client, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
  }
  void TearDown() override {
    transport_->Close(0);
    transport_.reset();
    sender_test::TearDown();
  }
  std::shared_ptr<rpc::IModule> transport_;
};

TEST_F(SenderConnectivity, ThePeersLevelsDecideWhetherAPassSends) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  connectivity_peer peer(machine(), k_peer, k_client, R"({"ipv4": 0, "ipv6": 0})");
  ASSERT_TRUE(peer.ready());
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(peer.wait_for_queries(1).size(), 1u);
  EXPECT_EQ(queued(*sender), 1u);
  EXPECT_EQ(files_in(storage_folder()).size(), 1u);
  EXPECT_TRUE(collector.server().requests().empty());

  peer.answer(R"({"ipv4": 500, "ipv6": 0})");
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);
  EXPECT_EQ(collector.posts(tn::telemetry_collector::v3_path).size(), 1u);
}

TEST_F(SenderConnectivity, WithoutTheServiceThePassSends) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  sender->TriggerSend();
  EXPECT_EQ(queued(*sender), 0u);
}

TEST_F(SenderConnectivity, TheServicesEventOfAReachedInternetStartsAPass) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  connectivity_peer peer(machine(), k_peer, k_client, "refuse");
  ASSERT_TRUE(peer.ready());
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  peer.changed(R"({"connectivity": {"ipv4": 0, "ipv6": 700}})");
  // No call of the test: the event's pass sends the record.
  EXPECT_TRUE(collector.server().wait_for_requests(1, 60000));
}

TEST_F(SenderConnectivity, AnEventBelowTheThresholdStartsNothing) {
  tn::answer busy;
  busy.status = 503;
  // One pass only: a pass started by the low event would post the record a second time.
  collector.expect_posts(tn::telemetry_collector::v3_path, {busy});
  const auto sender = make_sender();
  sender->Enqueue(v3_record());
  plx::serialization::EnsureJsonDataTypeRegistered();
  const auto event = [](int ipv4, int ipv6) {
    Json::Value content;
    content["connectivity"]["ipv4"] = ipv4;
    content["connectivity"]["ipv6"] = ipv6;
    return plx::serialization::impl::JsonDataFromJson(content);
  };
  // The bus handles this process's events in their order: the low one before the high one.
  plx::event_routing::Broadcast("app.nixo.global.connectivity_changed", event(499, 499), {});
  plx::event_routing::Broadcast("app.nixo.global.connectivity_changed", event(0, 500), {});
  ASSERT_TRUE(collector.server().wait_for_requests(1, 60000));
  // The pass has ended once its failure is filed and the record is back in its queue.
  const auto pass_ended = [&] { return sender->Errors().Entries().error_size() == 1 && queued(*sender) == 1; };
  for (int i = 0; i < 6000 && !pass_ended(); ++i) Sleep(10);
  ASSERT_TRUE(pass_ended());
  EXPECT_EQ(sender->Errors().Entries().error(0).count(), 1);
}

}  // namespace
