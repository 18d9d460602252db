// The suite's connectivity service as a process of the machine, for the tests of the connectivity trackers
// and of the remote configuration: its own endpoint on the event-routing RPC transport, wired to the tested
// process's endpoint as the settings peers are to their server, driven by commands on standard input.
//   connectivity_peer <own endpoint name> <client endpoint name> <answer>
// <answer> is the JSON text answered to "app.nixo.global.get_connectivity" (e.g. {"ipv4": 500, "ipv6": 0},
// any JSON, malformed levels included) or "refuse" (the request is not handled).
// Wiring: the peer's "app.nixo.*" events are resent to the client, and it asks the client to resend its
// "app.*" events and its "app.nixo.*" requests here.
// Lines written (fields separated by tabs):
//   ready <pid>               the endpoint runs and the wiring is asked for
//   error <code> <text>       it does not (the program ends with 1)
//   asked <input JSON>        a connectivity query came (answered or refused as set)
//   event <path> <text>       an event of the client reached this process: its text ("wstring" or "string"),
//                             its JSON written compactly, or "-"
//   sent <path>, answer <answer>, exit
// Commands, one a line:
//   initialized               broadcasts "app.nixo.initialized" (no data)
//   changed <content>         broadcasts "app.nixo.global.connectivity_changed": <content> as JSON when it
//                             parses ("null" included), else as a string holder; "-" sends no data
//   answer <answer>           the answer from now on
//   exit
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/strings/conversions.h"
#include "platform/processes/processes.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/peer_json.h"
#include "tests/support/peer_lines.h"

namespace {

namespace rpc = plx::event_routing::rpc;
namespace routing = plx::event_routing;
using plx::testing::compact;
using plx::testing::json_holder;
using plx::testing::one_line;
using plx::testing::parse;
using plx::testing::say;

std::mutex g_answer_lock;
std::string g_answer;

std::string utf8(const std::wstring& text) { return plx::strings::ToUtf8(text); }

std::string text_of(const routing::const_data_ptr& data) {
  if (!data) return "-";
  std::wstring buffer;
  if (const std::wstring* text = routing::DataToWideString(data, buffer)) return one_line(utf8(*text));
  if (const Json::Value* json = plx::serialization::impl::AccessJsonData(data)) return one_line(compact(*json));
  return "-";
}

void broadcast(const std::string& path, const routing::const_data_ptr& data) {
  routing::Broadcast(path, data, {});
  say("sent\t" + path);
}

bool answer_query(const std::string&, const routing::const_data_ptr& input, routing::data_ptr& output,
                  routing::data_ptr&, const routing::routing_parameters&) {
  say("asked\t" + text_of(input));
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(g_answer_lock);
    answer = g_answer;
  }
  if (answer == "refuse") return false;
  Json::Value value;
  if (!parse(answer, &value)) return false;
  output = json_holder(value);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const rpc::endpoint_descr own{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::endpoint_descr client{argv[2], rpc::endpoint_kind_global, {}};
  g_answer = utf8(argv[3]);
  plx::serialization::EnsureJsonDataTypeRegistered();

  std::shared_ptr<rpc::IModule> transport;
  std::shared_ptr<rpc::IRpcEndpoint> endpoint;
  std::vector<routing::cookie_ptr> kept;
  try {
    kept.push_back(routing::RegisterRequestHandler("app.nixo.global.get_connectivity", answer_query,
                                                   "connectivity peer"));
    kept.push_back(routing::RegisterEventHandler(
        "app.*",
        [](const std::string& path, const routing::const_data_ptr& data, const routing::routing_parameters&) {
          if (path.rfind("app.nixo.", 0) == 0) return;  // its own events
          say("event\t" + path + "\t" + text_of(data));
        },
        "connectivity peer: events"));
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize(own, rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
    endpoint = transport->GetPrimaryEndpoint();
    const rpc::target_sessions any_session = [](rpc::notification_type, const std::string&,
                                                const routing::routing_parameters&) {
      return std::vector<std::uint32_t>{0};
    };
    endpoint->ResendEventsTo("app.nixo.*", client, any_session);
    endpoint->AskToResendEventsToMe("app.*", client);
    endpoint->AskToResendRequestsOrDriftonsToMe("app.nixo.*", client);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t tab = line.find_first_of("\t ");
    const std::string command = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (command == "exit") break;
    try {
      if (command == "initialized") {
        broadcast("app.nixo.initialized", nullptr);
      } else if (command == "changed") {
        Json::Value content;
        routing::const_data_ptr data;
        if (rest == "-") data = nullptr;
        else if (parse(rest, &content)) data = json_holder(content);
        else data = routing::MakeStringData(rest);
        broadcast("app.nixo.global.connectivity_changed", data);
      } else if (command == "answer") {
        std::lock_guard<std::mutex> guard(g_answer_lock);
        g_answer = rest;
        say("answer\t" + one_line(rest));
      } else {
        say("error\t87\tunknown command " + one_line(line));
      }
    } catch (const std::exception& e) {
      say("error\t-1\t" + one_line(e.what()));
    }
  }
  kept.clear();
  endpoint.reset();
  transport->Close(0);
  say("exit");
  return 0;
}
