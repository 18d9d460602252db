#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "base/root/objects/shared_objects.h"
#include "framework/engine_forwarders/event_forwarders.h"
#include "framework/engine_forwarders/rpc_enable.h"
#include "framework/exceptions/exceptions.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "routing/rpc/fake/fake_rpc_module.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using plx::log::testing::calls_snapshot;
using plx::log::testing::written_call;

endpoint_descr primary_description() {
  return {L"mervik " + std::to_wstring(GetCurrentProcessId()), endpoint_kind_global, GUID{}};
}

class RpcForwarders : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::root::detail::reset_shared_objects();
    plx::log::testing::calls().clear();
    module = fake::fake_rpc_module();
    ASSERT_TRUE(module);
    module->reset();
  }
  void TearDown() override {
    plx::root::detail::reset_shared_objects();
    module.reset();
    machine_test::TearDown();
  }
  std::shared_ptr<fake::FakeRpcModule> module;
};

TEST_F(RpcForwarders, EnableInitialisesThePrimaryEndpointAndClosesOnceWithFiveSeconds) {
  int notified = 0;
  {
    const auto guard = std::make_shared<Enable>(
        primary_description(), 3, [](std::uint32_t process_id) { return process_id == 7; },
        [&notified](notification_type, const routing_parameters&, std::uint32_t session) {
          return session == 1 && ++notified > 0;
        });
    const auto inits = module->initializations();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].primary.name, primary_description().name);
    EXPECT_EQ(inits[0].primary.kind, endpoint_kind_global);
    EXPECT_EQ(inits[0].flags, RpcEndpointFlags::none);
    EXPECT_EQ(inits[0].trust_level, 3);
    ASSERT_TRUE(inits[0].trust);
    EXPECT_TRUE(inits[0].trust(7));
    EXPECT_FALSE(inits[0].trust(8));
    ASSERT_TRUE(inits[0].filter);
    EXPECT_TRUE(inits[0].filter(notification_type::event, {}, 1));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(module->closes().empty());
  }
  EXPECT_EQ(module->closes(), std::vector<plx::threading::duration>{5'000'000});
  EXPECT_TRUE(calls_snapshot().empty());
}

TEST_F(RpcForwarders, FailedInitialisationReachesTheCreatorAndClosesNothing) {
  module->fail_initialize(std::make_exception_ptr(plx::exceptions::error(-1, "no endpoint")));
  try {
    Enable guard(primary_description(), 0, {}, {});
    ADD_FAILURE() << "the guard came into being";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "no endpoint");
  }
  EXPECT_EQ(module->initializations().size(), 1u);
  EXPECT_TRUE(module->closes().empty());

  // The module refuses a second initialisation; the first guard stays and closes once.
  auto first = std::make_unique<Enable>(primary_description(), 0, trust_predicate{}, session_filter{});
  EXPECT_THROW(Enable(primary_description(), 0, {}, {}), module_already_initialized);
  first.reset();
  EXPECT_EQ(module->closes().size(), 1u);
}

TEST_F(RpcForwarders, FailedCloseIsLoggedOnceAndSwallowed) {
  struct failure_case {
    std::exception_ptr failure;
    std::optional<int> level;  // nothing logged for what is no std::exception
    const char* what;
  };
  const failure_case cases[] = {
      {std::make_exception_ptr(plx::exceptions::error(-1, "endpoint busy")), 7, "endpoint busy"},
      {std::make_exception_ptr(plx::exceptions::fatal("broken table")), 8, "broken table"},
      {std::make_exception_ptr(std::runtime_error("plain")), 7, "plain"},
      {std::make_exception_ptr(42), std::nullopt, ""},
  };
  for (const failure_case& c : cases) {
    plx::log::testing::calls().clear();
    module->reset();  // a failed close leaves the double initialised
    {
      Enable guard(primary_description(), 0, {}, {});
      module->fail_close(c.failure);
    }
    EXPECT_EQ(module->closes().size(), 1u);
    const std::vector<written_call> logged = calls_snapshot();
    if (!c.level) {
      EXPECT_TRUE(logged.empty());
      continue;
    }
    ASSERT_EQ(logged.size(), 1u) << c.what;
    EXPECT_EQ(logged[0].operation, "LogException");
    EXPECT_EQ(logged[0].level, *c.level);
    EXPECT_EQ(logged[0].site, "event_r_rpc|D8D275DD:137");
    EXPECT_EQ(logged[0].text, "plx::event_routing::rpc::Enable::~Enable");
    EXPECT_EQ(logged[0].exception, c.what);
  }
}

// The engine's primary endpoint trusts a caller only on the self-protection driver's own "trusted" answer.
TEST_F(RpcForwarders, SelfProtectionTrustPredicateTrustsOnlyTheDriversAnswer) {
  Enable guard(primary_description(), 0, &plx::root::IsTrustedBySelfProtection, {});
  const trust_predicate trust = module->initializations().at(0).trust;
  EXPECT_FALSE(trust(1234));  // no driver
  plx::root::detail::reset_shared_objects();
  auto device = std::make_shared<plx::platform::scripted_device>();
  plx::platform::register_device(L"PLXSP_Open", device);
  device->answer(plx::root::kSelfProtectionStateIoctl, {1, 0, 0, 0});
  EXPECT_TRUE(trust(1234));
  device->answer(plx::root::kSelfProtectionStateIoctl, {}, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(trust(1234));
}

TEST_F(RpcForwarders, FindEndpointReturnsTheModulesEndpointOrNothing) {
  const auto endpoint = std::make_shared<fake::FakeRpcEndpoint>();
  const endpoint_descr service{L"dorad service", endpoint_kind_per_session, GUID{}};
  module->add_endpoint(service, endpoint);
  EXPECT_EQ(FindEndpoint(service), endpoint);
  EXPECT_EQ(FindEndpoint({L"nobody", endpoint_kind_global, GUID{}}), nullptr);
  EXPECT_EQ(module->endpoint_lookups(), 2);
}

TEST_F(RpcForwarders, SendEventToEndpointSendsOneJsonEventInSessionZero) {
  const auto sender = std::make_shared<fake::FakeRpcEndpoint>();
  const endpoint_descr receiver{L"dorad service", endpoint_kind_per_session, GUID{0x01020304, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}}};
  Json::Value data;
  data["version"] = "26.1.10738.0";
  data["reboot"] = false;
  routing_parameters parameters;
  parameters["origin"] = {5, "engine"};
  SendEventToEndpoint(sender, receiver, "plx.mervik.program_updated", data, parameters);

  const auto sent = sender->broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver.name, receiver.name);
  EXPECT_EQ(sent[0].receiver.kind, endpoint_kind_per_session);
  EXPECT_EQ(std::memcmp(&sent[0].receiver.object_uuid, &receiver.object_uuid, sizeof(GUID)), 0);
  EXPECT_EQ(sent[0].session, 0u);
  EXPECT_EQ(sent[0].event_name, "plx.mervik.program_updated");
  EXPECT_EQ(sent[0].data_type, "json");
  EXPECT_EQ(sent[0].data, "{\"reboot\":false,\"version\":\"26.1.10738.0\"}\n");
  EXPECT_EQ(sent[0].parameters.at("origin"), (routing_parameter_value{5, "engine"}));
  EXPECT_EQ(sent[0].parameters.count("direct_rpc_call"), 1u);
}

TEST_F(RpcForwarders, SendEventWithoutSendingEndpointFailsBeforeSending) {
  try {
    SendEventToEndpoint(nullptr, {L"dorad service", endpoint_kind_global, GUID{}}, "plx.mervik.program_updated",
                        Json::Value(Json::objectValue), {});
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.");
  }
}

}  // namespace
