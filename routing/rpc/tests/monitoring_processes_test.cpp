// Monitoring and request redirection asked for by a peer process: the records it receives for this
// process's requests and events and for what this process sends over RPC, the subscriptions this process
// refuses, and the redirection of unhandled requests to the peer until it disconnects.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "platform/machine/time/time.h"
#include "routing/client/client.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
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
constexpr const char* k_start_driftons = "debug.event_routing.rpc.monitor.start.drifton.3";
constexpr const char* k_stop_events = "debug.event_routing.rpc.monitor.stop.channel_event.2";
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

// The records among `events` whose monitored message has `path`.
std::vector<Json::Value> RecordsOf(const std::vector<peer_event>& events, const std::string& path) {
  std::vector<Json::Value> records;
  for (const peer_event& event : events) {
    const Json::Value record = Parse(event.text)[0];
    if (record["path"] == path) records.push_back(record);
  }
  return records;
}

// The records of messages on `path` that the peer got on `target`, once there is one.
std::vector<Json::Value> RecordsOnceThere(endpoint_peer& peer, const std::string& target, const std::string& path) {
  for (;;) {
    peer.sync();
    std::vector<Json::Value> records = RecordsOf(peer.events_of("main", target), path);
    if (!records.empty()) return records;
    Sleep(1);
  }
}

// The record without its routing parameters and its times, which vary from run to run; those are checked
// on their own.
Json::Value Steady(Json::Value record) {
  record.removeMember("routingParameters");
  record["handlingInfo"].removeMember("durationSec");
  record["handlingInfo"].removeMember("cpuSec");
  return record;
}

std::map<std::string, Json::Value> ParametersOf(const Json::Value& record) {
  std::map<std::string, Json::Value> found;
  for (const Json::Value& entry : record["routingParameters"]) found[entry[0].asString()] = entry[1];
  return found;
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

TEST_F(Monitoring, WhatThisProcessSendsOverRpcIsReportedWithThePeerAsItsHandler) {
  endpoint_peer peer(machine(), L"peer-sent", L"all");
  ASSERT_TRUE(peer.ready());
  const auto served = Serve(L"sending", {peer.pid()});
  const endpoint_descr to_peer{L"peer-sent", endpoint_kind_global, {}};
  const std::string peer_name = ToUtf8(full_endpoint_descr(to_peer, 0).connection_string);
  const std::string own = ToUtf8(served->GetFullDescription().connection_string);
  plx::serialization::EnsureJsonDataTypeRegistered();
  const auto json = plx::serialization::JsonConversion();

  // A monitor that fails stops neither the send nor the subscription's monitor registered after it.
  const cookie_ptr failing = impl::GetModule().GetSendMonitors().Register(
      request_monitor([](const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
                         const routing_parameters&, const monitor::request_handling_info_3&,
                         std::exception_ptr) { throw plx::exceptions::error(5, "a failing monitor"); }));
  EXPECT_EQ(peer.ask(std::string("send-request sending ") + k_start_requests + " tuple:peer.*|mon.requests",
                     "request"), "1");
  EXPECT_EQ(peer.ask(std::string("send-request sending ") + k_start_driftons + " tuple:peer.*|mon.driftons",
                     "request"), "1");
  // Two subscribers of every event: neither gets a record of the other's monitoring events.
  EXPECT_EQ(peer.ask(std::string("send-request sending ") + k_start_events + " tuple:|*|mon.a", "request"), "1");
  EXPECT_EQ(peer.ask(std::string("send-request sending ") + k_start_events + " tuple:|*|mon.b", "request"), "1");

  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(served->SendRequest(to_peer, 0, "peer.echo", MakeStringData("hi"), output, error, {}));
  const data_ptr answer = output;
  data_ptr unhandled;
  EXPECT_FALSE(served->SendRequest(to_peer, 0, "peer.nobody", nullptr, unhandled, error, {}));
  data_ptr quiet;
  ASSERT_TRUE(served->SendRequest(to_peer, 0, "peer.echo", MakeStringData("quiet"), quiet, error,
                                  {{"do_not_monitor", {0, ""}}}));
  data_ptr first = MakeStringData("before");
  data_ptr second;
  served->SendDrifton(to_peer, 0, "peer.drifton", MakeStringData("abc"), first, second, {});
  served->BroadcastEvent(to_peer, 0, "peer.quiet", MakeStringData("q"), {{"do_not_monitor", {0, ""}}});
  served->BroadcastEvent(to_peer, 0, "peer.note", MakeStringData("n"), {});

  const std::vector<Json::Value> echoes = RecordsOnceThere(peer, "mon.requests", "peer.echo");
  ASSERT_EQ(echoes.size(), 1u) << "the quiet one is not reported";
  const Json::Value expected_echo = Parse(R"({"path":"peer.echo","errData":null,"exception":null,
      "handlingInfo":{"attributes":[],"phase":{"value":6,"name":"rpc"},"activeHandler":null,
                      "handledBy":{"pathLevel":-2,"durationSec":null,"cpuSec":null},"notHandledBy":[]}})");
  Json::Value echo_expected = expected_echo;
  echo_expected["sender"] = own;
  echo_expected["inData"] = json->DataToJson(MakeStringData("hi"));
  echo_expected["outData"] = json->DataToJson(answer);
  echo_expected["handlingInfo"]["handledBy"]["description"] = peer_name;
  EXPECT_EQ(Steady(echoes[0]), echo_expected);
  EXPECT_TRUE(echoes[0]["handlingInfo"]["durationSec"].isDouble());
  EXPECT_GE(echoes[0]["handlingInfo"]["durationSec"].asDouble(), 0.0);
  // The parameters as they went: direct, from this endpoint, numbered for the monitors by this process.
  const std::map<std::string, Json::Value> sent = ParametersOf(echoes[0]);
  ASSERT_TRUE(sent.count("direct_rpc_call") && sent.count("monitoring_message_id") &&
              sent.count("rpc_sender_endpoint_full_name") && sent.count("monitoring_message_pid"));
  EXPECT_EQ(sent.at("rpc_sender_endpoint_full_name")["textValue"], own);
  EXPECT_EQ(sent.at("monitoring_message_pid")["numValue"].asInt64(), static_cast<std::int64_t>(GetCurrentProcessId()));

  const std::vector<Json::Value> nobody = RecordsOnceThere(peer, "mon.requests", "peer.nobody");
  ASSERT_EQ(nobody.size(), 1u);
  Json::Value nobody_expected = Parse(R"({"path":"peer.nobody","inData":null,"outData":null,"errData":null,
      "exception":null,"handlingInfo":{"attributes":[],"phase":{"value":6,"name":"rpc"},"activeHandler":null,
      "handledBy":null,"notHandledBy":[{"pathLevel":-2,"durationSec":null,"cpuSec":null}]}})");
  nobody_expected["sender"] = own;
  nobody_expected["handlingInfo"]["notHandledBy"][0]["description"] = peer_name;
  EXPECT_EQ(Steady(nobody[0]), nobody_expected);
  // Numbered apart: each message its own id.
  EXPECT_NE(ParametersOf(nobody[0]).at("monitoring_message_id"), sent.at("monitoring_message_id"));

  const std::vector<Json::Value> driftons = RecordsOnceThere(peer, "mon.driftons", "peer.drifton");
  ASSERT_EQ(driftons.size(), 1u);
  Json::Value drifton_expected = Parse(R"({"path":"peer.drifton","errData":null,"exception":null,
      "handlingInfo":{"attributes":[],"activeHandler":null,
                      "handledBy":[{"pathLevel":-2,"durationSec":null,"cpuSec":null}]}})");
  drifton_expected["sender"] = own;
  drifton_expected["inData"] = json->DataToJson(MakeStringData("abc"));
  drifton_expected["outData"] = json->DataToJson(first);
  drifton_expected["handlingInfo"]["handledBy"][0]["description"] = peer_name;
  EXPECT_EQ(Steady(driftons[0]), drifton_expected);

  // The event is reported once its call has ended, with the transport's own parameters.
  for (const char* target : {"mon.a", "mon.b"}) {
    SCOPED_TRACE(target);
    const std::vector<Json::Value> notes = RecordsOnceThere(peer, target, "peer.note");
    ASSERT_EQ(notes.size(), 1u);
    Json::Value note_expected = Parse(R"({"path":"peer.note","handlingInfo":{"attributes":[],"handlers":[],
        "handlerInfo":{"pathLevel":-2}}})");
    note_expected["sender"] = own;
    note_expected["data"] = json->DataToJson(MakeStringData("n"));
    note_expected["handlingInfo"]["handlerInfo"]["description"] = peer_name;
    EXPECT_EQ(Steady(notes[0]), note_expected);
    EXPECT_EQ(notes[0]["routingParameters"],
              Parse(R"([["rpc_endpoint",{"numValue":0,"textValue":")" + own + R"("}],)"
                    R"(["send_by_rpc",{"numValue":1,"textValue":""}],)"
                    R"(["target",{"numValue":0,"textValue":")" + peer_name + R"("}]])"));
    EXPECT_TRUE(notes[0]["handlingInfo"]["durationSec"].isDouble());
    EXPECT_TRUE(notes[0]["handlingInfo"]["cpuSec"].isNull()) << "the call ran on other threads";
  }
  peer.sync();
  for (const auto& [target, other] : {std::pair{"mon.a", "mon.b"}, std::pair{"mon.b", "mon.a"}}) {
    const std::vector<peer_event> records = peer.events_of("main", target);
    EXPECT_TRUE(RecordsOf(records, other).empty()) << target << " got records of " << other;
    EXPECT_TRUE(RecordsOf(records, "peer.quiet").empty()) << target;
  }
  EXPECT_EQ(RecordsOf(peer.events_of("main", "mon.requests"), "peer.echo").size(), 1u);
  // The failing monitor was told of each reported request, and each failure was logged with its path.
  std::size_t failures = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.exception == "a failing monitor" && call.text.find("peer.echo") != std::string::npos) ++failures;
  }
  EXPECT_EQ(failures, 1u);

  // The event went numbered for the monitors; once both event subscriptions stop, events go unnumbered.
  const std::vector<peer_event> delivered = peer.events_of("main", "peer.note");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].has("monitoring_message_id"));
  for (const char* target : {"mon.a", "mon.b"}) {
    EXPECT_EQ(peer.ask(std::string("send-request sending ") + k_stop_events + " tuple:|*|" + target, "request"), "1");
  }
  served->BroadcastEvent(to_peer, 0, "peer.after", MakeStringData("a"), {});
  const std::vector<peer_event> after = EventsOnceThere(peer, "peer.after", 1);
  EXPECT_FALSE(after[0].has("monitoring_message_id"));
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
