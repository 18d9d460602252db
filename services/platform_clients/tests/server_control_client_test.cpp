// The Kernvit service-control client against the scripted service: results and status lines of every
// operation, the state's range, the property query and the status subscription.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/server_control_client.h"
#include "services/platform_clients/tests/service_fixture.h"

namespace {

using pxp::rpc::IServerControl;
using pxp::rpc::RpcCallFailed;
using pxp::rpc::server_control_client;

class KernvitClient : public pxp::testing::service_test {};

// The text of what `operation` threw, or "returned <result>".
std::string outcome(const std::function<std::string()>& operation) {
  try {
    return "returned " + operation();
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

TEST_F(KernvitClient, BooleanOperationsAreTrueForZeroFalseForOneAndThrowOtherwise) {
  struct boolean_case {
    const char* procedure;
    std::function<bool(server_control_client&)> operation;
    const char* status_line;
  };
  const boolean_case cases[] = {
      {"Kernvit_Start", [](server_control_client& c) { return c.start(); }, "    Kernvit_Start failed ("},
      {"Kernvit_Stop", [](server_control_client& c) { return c.stop(); }, "    Kernvit_Stop failed ("},
      {"Kernvit_Reinitialize", [](server_control_client& c) { return c.reinitialize(); },
       "    Kernvit_Reinitialize failed ("},
      {"Kernvit_Upload", [](server_control_client& c) { return c.upload(7); }, "    Kernvit_Upload failed ("},
      {"Kernvit_EnableBITSService", [](server_control_client& c) { return c.enableBITSService(); },
       "    Kernvit_EnableBITSService failed ("},
      {"Kernvit_EnableWinUpdService", [](server_control_client& c) { return c.enableWinUpdService(); },
       "    Kernvit_EnableWinUpdService failed ("},
  };
  std::vector<std::string> script;
  for (const boolean_case& c : cases) script.push_back(std::string(c.procedure) + "=0,1,5,-3");
  Serve(script);
  server_control_client client;
  for (const boolean_case& c : cases) {
    auto run = [&] { return std::string(c.operation(client) ? "true" : "false"); };
    EXPECT_EQ(outcome(run), "returned true") << c.procedure;
    EXPECT_EQ(outcome(run), "returned false") << c.procedure;
    EXPECT_EQ(outcome(run), std::string("  Rpc call failed\n") + c.status_line + "5)\n") << c.procedure;
    EXPECT_EQ(outcome(run), std::string("  Rpc call failed\n") + c.status_line + "-3)\n") << c.procedure;
  }
  EXPECT_EQ(Calls("Kernvit_Upload"), std::vector<std::string>(4, "Kernvit_Upload(7)"));
}

TEST_F(KernvitClient, TheStateIsOneToFourAndAFailedCallThrowsItsStatus) {
  Serve({"Kernvit_State=0:0,0:5,0:-1,0:2,0:1,0:4,1722:2"});
  server_control_client client;
  auto state = [&] { return std::to_string(client.state()); };
  EXPECT_EQ(outcome(state), "Unknown server status value");
  EXPECT_EQ(outcome(state), "Unknown server status value");
  EXPECT_EQ(outcome(state), "Unknown server status value");
  EXPECT_EQ(outcome(state), "returned 2");
  EXPECT_EQ(outcome(state), "returned 1");
  EXPECT_EQ(outcome(state), "returned 4");
  EXPECT_EQ(outcome(state), "  Rpc call failed\n   Kernvit_State failed (1722)\n");
}

TEST_F(KernvitClient, WithoutTheServiceTheClientIsMadeAndItsFirstCallFails) {
  server_control_client client;
  try {
    client.state();
    ADD_FAILURE() << "no service answers";
  } catch (const RpcCallFailed& failure) {
    EXPECT_STREQ(failure.what(), "  Rpc call failed\n   Kernvit_State failed (1753)\n");
  }
}

TEST_F(KernvitClient, AServerOfAnotherAccountGetsNoCallAndTheCallFailsWithTheSecurityError) {
  Service().start_as_caller({"Kernvit_State=0:2", "Kernvitan_QueryProperty=0:v"});
  server_control_client client;
  EXPECT_EQ(outcome([&] { return std::to_string(client.state()); }),
            "  Rpc call failed\n   Kernvit_State failed (1825)\n");
  EXPECT_EQ(outcome([&] { return client.queryProperty("name"); }),
            "  Rpc call failed\n   Kernvitan_QueryProperty failed (1825)\n");
  EXPECT_EQ(outcome([&] {
              client.subscribe([](IServerControl::ServerStatus) {});
              return std::string();
            }),
            "Failed to create subscription context");
  EXPECT_TRUE(Calls().empty()) << "nothing reached the server";
  Serve({"Kernvit_State=0:2"});
  EXPECT_EQ(server_control_client().state(), 2) << "the same interfaces as LocalSystem are served";
}

TEST_F(KernvitClient, APropertyIsItsValueBytesAndANullNameMakesNoCall) {
  Serve({"Kernvitan_QueryProperty=0:v1,0,0:a b,2:x"});
  server_control_client client;
  EXPECT_EQ(outcome([&] { return client.queryProperty(nullptr); }),
            "  Rpc call failed\n   invalid parameter in queryProperty ()\n");
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(client.queryProperty("first"), "v1");
  EXPECT_EQ(client.queryProperty("empty"), "") << "a byte count of 0";
  EXPECT_EQ(client.queryProperty("spaced"), "a b");
  EXPECT_EQ(outcome([&] { return client.queryProperty("failing"); }),
            "  Rpc call failed\n   Kernvitan_QueryProperty failed (2)\n");
  EXPECT_EQ(Calls(), (std::vector<std::string>{R"(Kernvitan_QueryProperty("first"))",
                                               R"(Kernvitan_QueryProperty("empty"))",
                                               R"(Kernvitan_QueryProperty("spaced"))",
                                               R"(Kernvitan_QueryProperty("failing"))"}));
}

TEST_F(KernvitClient, TheSubscriptionSkipsValuesAboveFourPassesZeroOnAndClosesItsContextWhenReleased) {
  Serve({"Kernvit_WaitStatus=0:5,0:0,0:9,0:2,hold"});
  server_control_client client;
  pxp::testing::received statuses;
  auto subscription = client.subscribe([&](IServerControl::ServerStatus s) { statuses.add(std::to_string(s)); });
  EXPECT_EQ(statuses.wait_for(2), (std::vector<std::string>{"0", "2"}));
  // The fifth wait starts after the second report: release only once the service holds it.
  while (Calls("Kernvit_WaitStatus").size() < 5) Sleep(1);
  subscription.reset();
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls.front(), "Kernvit_OpenSubscription");
  EXPECT_EQ(calls[1], "Kernvit_WaitStatus(10000)");
  EXPECT_EQ(calls.back(), "Kernvit_CloseSubscription") << "the release closes the context";
  EXPECT_EQ(Calls("Kernvit_WaitStatus").size(), 5u) << "the fifth wait was held until the release";
  EXPECT_EQ(statuses.entries().size(), 2u) << "a cancel that succeeded reports nothing";
}

TEST_F(KernvitClient, FourFailedWaitsInARowReportZeroOnceAndASuccessBetweenResetsTheCount) {
  Serve({"Kernvit_WaitStatus=7,7,7,0:3,1725,7,1725,7,7,7,0:1"});
  server_control_client client;
  pxp::testing::received statuses;
  auto subscription = client.subscribe([&](IServerControl::ServerStatus s) { statuses.add(std::to_string(s)); });
  EXPECT_EQ(statuses.wait_for(2), (std::vector<std::string>{"3", "0"}));
  subscription.reset();
  EXPECT_EQ(Calls("Kernvit_WaitStatus").size(), 10u)
      << "three failures, the success, then four failures with 1725 between them not counted";
  EXPECT_EQ(statuses.entries().size(), 2u);
  EXPECT_EQ(Calls().back(), "Kernvit_CloseSubscription");
}

TEST_F(KernvitClient, ASubscriptionTheServiceDoesNotOpenThrows) {
  Serve({"Kernvit_OpenSubscription=5"});
  server_control_client client;
  EXPECT_EQ(outcome([&] {
              client.subscribe([](IServerControl::ServerStatus) {});
              return std::string();
            }),
            "Failed to create subscription context");
}

}  // namespace
