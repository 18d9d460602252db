// The Vtu product-update client against the scripted service: the strings each operation sends, argument
// checks, product ids as tokens, the change subscription and product discovery on the call processor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/tests/service_fixture.h"
#include "services/platform_clients/vtu_client.h"

namespace {

using pxp::rpc::IEngineClient;
using pxp::rpc::VtuClient;

class Vtu : public pxp::testing::service_test {};

std::string outcome(const std::function<void()>& operation) {
  try {
    operation();
    return "returned";
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

std::string joined(IEngineClient::Tokens begin, IEngineClient::Tokens end) {
  std::string out;
  for (; begin != end; ++begin) out += "[" + *begin + "]";
  return out;
}

TEST_F(Vtu, OperationsSendTheirStringsInOrderWithAbsentOptionalOnesEmpty) {
  Serve({"Vtu_QueryProductProperty=0:value", "Vtu_QueryProductProperties=0:props", "Vtu_QueryAllProductProperties=0:",
         "Vtu_SendClickstreamEvent=0,3"});
  VtuClient client;
  client.sendProductMessage(nullptr, "Cancel");
  EXPECT_EQ(client.queryProductProperty("p1", "name"), "value");
  EXPECT_EQ(client.queryProductProperties("p1"), "props");
  EXPECT_EQ(client.queryProductProperties(), "");
  client.updateProductProperty("p1", "name", "v");
  client.sendClickstreamEvent("e1", nullptr);
  EXPECT_EQ(outcome([&] { client.sendClickstreamEvent("e2", "x=1"); }),
            "  Rpc call failed\n   sendClickstreamEvent failed (3)\n");
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         R"(Vtu_SendProductMessage("","Cancel"))", R"(Vtu_QueryProductProperty("p1","name"))",
                         R"(Vtu_QueryProductProperties("p1"))", "Vtu_QueryAllProductProperties",
                         R"(Vtu_UpdateProductProperty("p1","name","v"))", R"(Vtu_SendClickstreamEvent("e1",""))",
                         R"(Vtu_SendClickstreamEvent("e2","x=1"))"}));
}

TEST_F(Vtu, FailedArgumentChecksListTheArgumentsAndMakeNoCall) {
  Serve({});
  VtuClient client;
  struct check_case {
    std::function<void()> operation;
    const char* second_line;
  };
  const check_case cases[] = {
      {[&] { client.queryProductProperty("p", nullptr); },
       " invalid parameter in queryProductProperty ( productId=p propName=)"},
      {[&] { client.queryProductProperties(nullptr); }, " invalid parameter in queryProductProperties ( productId=)"},
      {[&] { client.updateProductProperty("p", nullptr, "v"); },
       " invalid parameter in updateProductProperty ( productId=p propName= propValue=v)"},
      {[&] { client.sendProductMessage(nullptr, nullptr); },
       " invalid parameter in sendProductMessage( productId= message=)"},
      {[&] { client.sendClickstreamEvent("", "x"); },
       " invalid parameter in sendClickstreamEvent( eventId= parameters=x)"},
      {[&] { client.subscribe([](IEngineClient::Tokens, IEngineClient::Tokens) {}, nullptr); },
       " invalid parameter in subscribe ( handler=1 fail_handler=0)"},
  };
  for (const check_case& c : cases) {
    EXPECT_EQ(outcome(c.operation), std::string("  Rpc call failed\n  ") + c.second_line + "\n");
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Vtu, AServerOfAnotherAccountGetsNoCall) {
  Service().start_as_caller({"Vtu_QueryProductIds=0:a"});
  VtuClient client;
  EXPECT_EQ(outcome([&] { client.queryProductIds([](IEngineClient::Tokens, IEngineClient::Tokens) {}); }),
            "  Rpc call failed\n   QueryProductIds failed (1825)\n");
  EXPECT_EQ(outcome([&] { client.sendProductMessage(nullptr, "Cancel"); }),
            "  Rpc call failed\n   sendProductMessage failed (1825)\n");
  EXPECT_TRUE(Calls().empty()) << "nothing reached the server";
}

TEST_F(Vtu, ProductIdsReachTheHandlerAsTokensAlsoWhenThereAreNone) {
  Serve({"Vtu_QueryProductIds=0:a b  c,0:,6:x,0:z"});
  VtuClient client;
  std::vector<std::string> seen;
  auto handler = [&](IEngineClient::Tokens begin, IEngineClient::Tokens end) { seen.push_back(joined(begin, end)); };
  client.queryProductIds(handler);
  client.queryProductIds(handler);
  EXPECT_EQ(outcome([&] { client.queryProductIds(handler); }), "  Rpc call failed\n   QueryProductIds failed (6)\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"[a][b][c]", ""}));
  EXPECT_THROW(client.queryProductIds(nullptr), std::bad_function_call) << "after the call";
  EXPECT_EQ(Calls("Vtu_QueryProductIds").size(), 4u);
}

TEST_F(Vtu, TheSubscriptionHandsOnChangesSkipsEmptyOnesAndReportsItsEndOnce) {
  Serve({"Vtu_WaitChanges=0:p1 p2,0:,1725,1725,0:p3,9,9,9,9"});
  VtuClient client;
  pxp::testing::received seen;
  auto subscription = client.subscribe(
      [&](IEngineClient::Tokens begin, IEngineClient::Tokens end) { seen.add(joined(begin, end)); },
      [&] { seen.add("failed"); });
  EXPECT_EQ(seen.wait_for(3), (std::vector<std::string>{"[p1][p2]", "[p3]", "failed"}));
  EXPECT_EQ(Calls("Vtu_WaitChanges").size(), 9u) << "1725 issues again at once without counting";
  EXPECT_EQ(Calls("Vtu_WaitChanges").front(), "Vtu_WaitChanges(10000)");
  subscription.reset();
  EXPECT_EQ(seen.entries().size(), 3u);
  EXPECT_EQ(Calls().back(), "Vtu_CloseSubscription");
}

TEST_F(Vtu, DiscoveryReportsOnceWhateverItsStatusAndNotAtAllWhenReleasedWhileWaiting) {
  Serve({"Vtu_DiscoverProducts=1725,0,4,hold"});
  VtuClient client;
  pxp::testing::received reports;
  auto report = [&] { reports.add("done"); };
  auto succeeded = client.discoverProducts(report, nullptr);
  EXPECT_EQ(reports.wait_for(1).size(), 1u);
  succeeded.reset();
  auto failed = client.discoverProducts(report, "x");
  EXPECT_EQ(reports.wait_for(2).size(), 2u);
  failed.reset();
  auto held = client.discoverProducts(report, "y");
  while (Calls("Vtu_DiscoverProducts").size() < 4) Sleep(1);
  held.reset();
  EXPECT_EQ(reports.entries().size(), 2u) << "a successful cancel reports nothing";
  EXPECT_EQ(Calls("Vtu_DiscoverProducts"),
            (std::vector<std::string>{R"(Vtu_DiscoverProducts(60000,""))", R"(Vtu_DiscoverProducts(60000,""))",
                                      R"(Vtu_DiscoverProducts(60000,"x"))", R"(Vtu_DiscoverProducts(60000,"y"))"}));
}

}  // namespace
