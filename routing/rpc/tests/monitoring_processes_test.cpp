// Monitoring and request redirection asked for by a peer process: the records it receives for this
// process's requests and events, the subscriptions this process refuses, and the redirection of unhandled
// requests to the peer until it disconnects.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/json_data.h"
#include "platform/time.h"
#include "routing/client/client.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/rpc_endpoint.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;
using plx::strings::ToUtf8;

constexpr const char* k_start_requests = "debug.event_routing.rpc.monitor.start.request.3";
constexpr const char* k_start_events = "debug.event_routing.rpc.monitor.start.channel_event.2";
constexpr const char* k_redirect = "debug.event_routing.redirect_request";

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder reader;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &errors)) << text;
  return value;
}

// The peer's events on `path` once there are `count` of them (the monitor's sends end after the call).
std::vector<peer_event> EventsOnceThere(endpoint_peer& peer, const std::string& path, std::size_t count) {
  for (;;) {
    peer.sync();
    const std::vector<peer_event> events = peer.events_of("main", path);
    if (events.size() >= count) return events;
    Sleep(1);
  }
}

class Monitoring : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    machine_test::TearDown();
  }
  // This process's endpoint, serving `trusted` only.
  std::shared_ptr<impl::RpcEndpoint> Serve(const std::wstring& name, std::set<std::uint32_t> trusted) {
    auto endpoint = impl::GetModule().CreateEndpoint(
        {name, endpoint_kind_global, {}}, 0, 0, [trusted](std::uint32_t pid) { return trusted.count(pid) != 0; },
        nullptr);
    endpoint->AddAcceptedEventMask("*");
    endpoint->AddAcceptedRequestOrDriftonMask("*");
    return endpoint;
  }
};

TEST_F(Monitoring, APeerGetsOneRecordPerMonitoredRequestAndEvent) {
  endpoint_peer peer(machine(), L"peer-monitor", L"all");
  ASSERT_TRUE(peer.ready());
  const auto served = Serve(L"monitored", {peer.pid()});
  plx::serialization::EnsureJsonDataTypeRegistered();
  const auto handler = RegisterRequestHandler(
      "app.sum", [](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&, const routing_parameters&) {
        output = MakeStringData("3");
        return true;
      }, "the sum");

  EXPECT_EQ(peer.ask(std::string("send-request monitored ") + k_start_requests + " tuple:app.*|mon.requests",
                     "request"), "1");
  EXPECT_EQ(peer.ask(std::string("send-request monitored ") + k_start_events + " tuple:|app.*|mon.events", "request"),
            "1");

  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(GetRequestRouting()->SendRequest("app.sum", MakeStringData("1+2"), output, error, {}));
  data_ptr ignored_output;
  GetRequestRouting()->SendRequest("other.sum", nullptr, ignored_output, error,
                                   {{"supress_not_processed_exception", {1, ""}}});
  Broadcast("app.quiet", MakeStringData("q"), {{"do_not_monitor", {0, ""}}});
  Broadcast("app.tick", MakeStringData("t"), {});
  GetEventRouting()->WaitForAsyncHandlers();

  const std::vector<peer_event> requests = EventsOnceThere(peer, "mon.requests", 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].type, "class std::tuple<struct plx::event_routing::rpc::RequestMonitoringEventData3>");
  EXPECT_EQ(requests[0].number("do_not_monitor"), 1);
  const Json::Value request = Parse(requests[0].text)[0];
  EXPECT_EQ(request["path"], "app.sum");
  EXPECT_EQ(request["sender"].asString(), ToUtf8(served->GetFullDescription().connection_string));
  EXPECT_FALSE(request["inData"].isNull());
  EXPECT_FALSE(request["outData"].isNull());
  EXPECT_TRUE(request["errData"].isNull());
  EXPECT_TRUE(request["exception"].isNull());
  EXPECT_EQ(request["handlingInfo"]["handledBy"]["description"], "the sum");
  EXPECT_EQ(request["handlingInfo"]["phase"], Parse(R"({"value":4,"name":"finished"})"));

  // The quiet event is skipped; the other one is described with its data.
  const std::vector<peer_event> events = EventsOnceThere(peer, "mon.events", 1);
  ASSERT_EQ(events.size(), 1u);
  const Json::Value event = Parse(events[0].text)[0];
  EXPECT_EQ(event["path"], "app.tick");
  EXPECT_FALSE(event["data"].isNull());
  EXPECT_TRUE(event["routingParameters"].isArray());
  peer.sync();
  EXPECT_EQ(peer.events_of("main", "mon.requests").size(), 1u);
  EXPECT_EQ(peer.events_of("main", "mon.events").size(), 1u);
}

TEST_F(Monitoring, ASubscriptionIsTakenOnlyOverRpcFromATrustedCaller) {
  endpoint_peer peer(machine(), L"peer-refused", L"all");
  ASSERT_TRUE(peer.ready());
  const auto served = Serve(L"monitored-x", {peer.pid()});
  const data_ptr input = MakeTypedOutput("", {}, string_tuple<2>{{"app.*", "mon.x"}});
  const std::string own = ToUtf8(served->GetFullDescription().connection_string);
  const std::string pid = std::to_string(peer.pid());
  struct Case {
    const char* name;
    routing_parameters parameters;
  };
  const Case cases[] = {
      {"sent here", {}},
      {"unknown receiving endpoint",
       {{"rpc_receiver_endpoint_name", {0, "nobody"}}, {"rpc_sender_endpoint_full_name", {0, "peer-refused"}},
        {"rpc_sender_process", {peer.pid(), ""}}}},
      {"no sender", {{"rpc_receiver_endpoint_name", {0, own}}, {"rpc_sender_process", {peer.pid(), ""}}}},
      {"caller the endpoint does not trust",
       {{"rpc_receiver_endpoint_name", {0, own}}, {"rpc_sender_endpoint_full_name", {0, "peer-refused"}},
        {"rpc_sender_process", {GetCurrentProcessId() + 1000, ""}}}},
      {"no caller process",
       {{"rpc_receiver_endpoint_name", {0, own}}, {"rpc_sender_endpoint_full_name", {0, "peer-refused"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    routing_parameters parameters = c.parameters;
    parameters["supress_not_processed_exception"] = {1, ""};
    data_ptr output;
    data_ptr error;
    EXPECT_FALSE(GetRequestRouting()->SendRequest(k_start_requests, input, output, error, parameters));
  }
  // None of them subscribed: a request goes unreported, while the peer's own start over RPC is taken.
  const auto handler = RegisterRequestHandler(
      "app.x", [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
        return true;
      });
  data_ptr output;
  data_ptr error;
  GetRequestRouting()->SendRequest("app.x", nullptr, output, error, {});
  EXPECT_EQ(peer.ask(std::string("send-request monitored-x ") + k_start_requests + " tuple:app.*|mon.x", "request"),
            "1");
  GetRequestRouting()->SendRequest("app.x", nullptr, output, error, {});
  const std::vector<peer_event> records = EventsOnceThere(peer, "mon.x", 1);
  EXPECT_EQ(records.size(), 1u);
  // A subscriber whose process went away costs the others nothing.
  endpoint_peer second(machine(), L"peer-second", L"all");
  ASSERT_TRUE(second.ready());
  const auto served_second = Serve(L"monitored-y", {second.pid()});
  EXPECT_EQ(second.ask(std::string("send-request monitored-y ") + k_start_requests + " tuple:app.*|mon.y",
                       "request"), "1");
  ASSERT_TRUE(peer.kill());
  GetRequestRouting()->SendRequest("app.x", nullptr, output, error, {});
  EXPECT_EQ(EventsOnceThere(second, "mon.y", 1).size(), 1u);
}

TEST_F(Monitoring, ARedirectionHandsUnhandledRequestsToThePeerUntilItDisconnects) {
  endpoint_peer peer(machine(), L"peer-redirect", L"all");
  endpoint_peer other(machine(), L"peer-other", L"all");
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(other.ready());
  const auto served = Serve(L"redirecting", {peer.pid(), other.pid()});

  // Answered [true, [null, null]]: "echo" goes to the peer as "peer.echo".
  peer.send(std::string("send-request redirecting ") + k_redirect + " tuple:echo|peer.");
  std::vector<std::string> answer = peer.next("request");
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1], "1");
  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(GetRequestRouting()->SendRequest("echo", MakeStringData("hi"), output, error, {}));
  std::wstring buffer;
  const std::wstring* text = DataToWideString(output, buffer);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, L"hi");

  // Another endpoint cannot take the path over while the first stays connected.
  EXPECT_EQ(other.ask(std::string("send-request redirecting ") + k_redirect + " tuple:echo|other.", "request"), "1");
  const data_ptr local = MakeTypedOutput("", {}, string_tuple<2>{{"echo", "x."}});
  data_ptr flag;
  ASSERT_TRUE(GetRequestRouting()->SendRequest(k_redirect, local, flag, error, {}));
  auto* registered = plx::serialization::DataAs<plx::serialization::ConcreteData<registered_flag>>(*flag);
  ASSERT_TRUE(registered);
  EXPECT_FALSE(registered->Value().value) << "sent here, not over RPC";
  output.reset();
  ASSERT_TRUE(GetRequestRouting()->SendRequest("echo", MakeStringData("again"), output, error, {}));
  text = DataToWideString(output, buffer);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, L"again");

  // The peer's end clears its redirection.
  ASSERT_TRUE(peer.kill());
  for (;;) {
    data_ptr after;
    if (!GetRequestRouting()->SendRequest("echo", MakeStringData("x"), after, error,
                                          {{"supress_not_processed_exception", {1, ""}}})) {
      break;
    }
    Sleep(1);
  }
}

}  // namespace
