// The connectivity service's peer process: it answers the connectivity query across processes with the answer
// it was given (or refuses it), its events reach this process, and this process's events reach it.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/json/json_data.h"
#include "routing/client/client.h"
#include "routing/client/errors.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/connectivity_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace rpc = plx::event_routing::rpc;
namespace routing = plx::event_routing;
using plx::testing::connectivity_peer;

constexpr const wchar_t* k_client = L"test.connectivity.client";
constexpr const wchar_t* k_peer = L"test.connectivity.service";

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// This process's primary endpoint, which the peer wires itself to.
class ConnectivityPeer : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    transport_ = rpc::RpcModuleInterface().Acquire();
    transport_->Initialize({k_client, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                           [](std::uint32_t) { return true; }, nullptr);
  }
  void TearDown() override {
    transport_->Close(0);
    transport_.reset();
    machine_test::TearDown();
  }

  static Json::Value ask(bool* handled) {
    Json::Value output;
    Json::Value error;
    *handled = routing::SendJsonRequest("app.nixo.global.get_connectivity", Json::Value(false), output, error, {});
    return output;
  }

  std::shared_ptr<rpc::IModule> transport_;
};

TEST_F(ConnectivityPeer, AnswersTheQueryWithItsAnswerOrRefuses) {
  connectivity_peer peer(machine(), k_peer, k_client, R"({"ipv4": 500, "ipv6": "x"})");
  ASSERT_TRUE(peer.ready());
  bool handled = false;
  const Json::Value first = ask(&handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(compact(first), R"({"ipv4":500,"ipv6":"x"})");
  EXPECT_EQ(peer.wait_for_queries(1), std::vector<std::string>{"false"});

  peer.answer("refuse");
  handled = true;
  try {
    ask(&handled);
    EXPECT_FALSE(handled);
  } catch (const routing::request_was_not_processed&) {
  }
  EXPECT_EQ(peer.wait_for_queries(2).size(), 2u);
}

TEST_F(ConnectivityPeer, ItsEventsReachThisProcessAndThisProcesssEventsReachIt) {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> seen;
  plx::serialization::EnsureJsonDataTypeRegistered();
  const auto record = [&](const std::string& path, const routing::const_data_ptr& data,
                          const routing::routing_parameters&) {
    const Json::Value* json = plx::serialization::impl::AccessJsonData(data);
    std::wstring buffer;
    const std::wstring* text = routing::DataToString(data, buffer);
    const std::string shown = json ? compact(*json) : text ? std::string(text->begin(), text->end()) : "-";
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(path + " " + shown);
    arrived.notify_all();
  };
  const auto initialized = routing::RegisterEventHandler("app.nixo.initialized", record, "test");
  const auto changed = routing::RegisterEventHandler("app.nixo.global.connectivity_changed", record, "test");

  connectivity_peer peer(machine(), k_peer, k_client, "refuse");
  ASSERT_TRUE(peer.ready());
  peer.initialized();
  peer.changed(R"({"connectivity": {"ipv4": 100, "ipv6": -1}})");
  peer.changed("null");
  peer.changed("{not json");
  peer.changed("-");
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(60), [&] { return seen.size() >= 5; }));
  }
  // Each event travels on its own call: their order of arrival is not theirs of sending.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "app.nixo.global.connectivity_changed -",
                      "app.nixo.global.connectivity_changed null",
                      R"(app.nixo.global.connectivity_changed {"connectivity":{"ipv4":100,"ipv6":-1}})",
                      "app.nixo.global.connectivity_changed {not json",
                      "app.nixo.initialized -",
                  }));

  routing::Broadcast("app.corvil.Update.Done", nullptr, {});
  EXPECT_EQ(peer.wait_for_event("app.corvil.Update.Done"), "-");
  routing::Broadcast("app.corvil.Other", routing::MakeStringData("7"), {});
  EXPECT_EQ(peer.wait_for_event("app.corvil.Other"), "7");
}

}  // namespace
