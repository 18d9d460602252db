// A service of the suite behind the bus, as a process of the machine: its primary endpoint on the event-routing
// RPC transport under a name of its command line, trusting every caller, answering requests from a script and
// sending events and holding the family's global mutexes on commands from standard input.
//   bus_service_peer <own endpoint name> <client endpoint name> <script entry>...
// Script entries: answer:<path>=<JSON> (answered with that JSON), refuse:<path> (not handled), stall:<path>
// (held until the command "unstall", then answered null).
// Wiring: it asks the client to resend its "app.*" requests here.
// Lines written (fields separated by tabs):
//   ready <pid>                the endpoint runs (else "error <code> <text>" and the program ends with 1)
//   request <path> <input>     a request came, with its input JSON written compactly ("-" for none)
//   event <path> <data type> <target_session>   an event reached this process's bus through a "listen" mask
//                                              ("-" for no data or no "target_session")
//   sent <path>, taken <name>, busy <name>, released <name>, script <path>, listening <mask>, pong, unstalled,
//   exit (the transport is closed: every event delivered before was written), error <code> <text>
// Commands, one a line, fields separated by tabs:
//   adhoc <path> <JSON>                     the event to every endpoint published for ad-hoc events
//   adhoc_to <string binding> <path> <JSON> the ad-hoc event to that endpoint alone, with "synchronous": "sent"
//                                           comes once the receiver's handlers ran ("sent <path> <status>")
//   event <connection string> <path> <JSON> the event to that endpoint alone
//   listen <mask>                           asks the client to resend its events of the mask here
//   answer <path> <JSON>, refuse <path>     the script of a path from now on
//   take <name>, release <name>             the global mutex of the family for the logical name
//   ping (answered "pong" once every line before it was written), unstall, exit
#include <condition_variable>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "products/lumic/global_mutex.h"
#include "routing/client/client.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/wire/interfaces.h"
#include "services/lumic/lumic_data.h"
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

struct scripted {
  std::string kind;  // "answer", "refuse" or "stall"
  std::string json;
};

std::mutex g_lock;
std::condition_variable g_unstalled;
bool g_unstall = false;
std::map<std::string, scripted> g_script;
std::vector<routing::cookie_ptr> g_handlers;
std::vector<routing::cookie_ptr> g_listeners;  // kept until the transport is closed

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

bool answer(const std::string& path, const routing::const_data_ptr& input, routing::data_ptr& output,
            routing::data_ptr&, const routing::routing_parameters&) {
  const Json::Value* json = plx::serialization::impl::AccessJsonData(input);
  say("request\t" + path + "\t" + (json ? one_line(compact(*json)) : std::string("-")));
  std::unique_lock<std::mutex> guard(g_lock);
  const scripted entry = g_script[path];
  if (entry.kind == "refuse") return false;
  if (entry.kind == "stall") {
    g_unstalled.wait(guard, [] { return g_unstall; });
    output = json_holder(Json::Value());
    return true;
  }
  Json::Value value;
  parse(entry.json, &value);
  output = json_holder(value);
  return true;
}

// Sets the script of a path and registers its handler the first time.
void script(const std::string& kind, const std::string& path, const std::string& json) {
  const std::lock_guard<std::mutex> guard(g_lock);
  if (g_script.find(path) == g_script.end()) {
    g_handlers.push_back(routing::RegisterRequestHandler(path, answer, "bus service peer: " + path));
  }
  g_script[path] = {kind, json};
}

bool script_entry(const std::string& entry) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = entry.substr(0, colon);
  std::string path = entry.substr(colon + 1);
  std::string json;
  if (kind == "answer") {
    const std::size_t equals = path.find('=');
    if (equals == std::string::npos) return false;
    json = path.substr(equals + 1);
    path.resize(equals);
  } else if (kind != "refuse" && kind != "stall") {
    return false;
  }
  script(kind, path, json);
  return true;
}

// Prints every event of the mask that reaches this process's bus.
void listen(const std::string& mask) {
  const auto print = [](const std::string& path, const routing::const_data_ptr& data,
                        const routing::routing_parameters& parameters) {
    const auto target = parameters.find("target_session");
    say("event\t" + path + "\t" + (data ? std::string(data->GetData().GetTypeName()) : std::string("-")) + "\t" +
        (target == parameters.end() ? std::string("-") : std::to_string(target->second.numValue)));
    return false;
  };
  const std::lock_guard<std::mutex> guard(g_lock);
  g_listeners.push_back(
      routing::GetEventRouting()->RegisterEventHandler(nullptr, mask, print, nullptr, "bus service peer: " + mask));
}

// An ad-hoc event to the one endpoint of `binding`, as the transport sends one, waited for to its end; the
// call's status (0 when the receiver took it).
unsigned long ad_hoc_to(const std::wstring& binding_text, const std::string& path, const Json::Value& value) {
  const routing::data_ptr data = json_holder(value);
  const std::uint8_t* bytes = nullptr;
  const auto count = static_cast<std::uint32_t>(data->GetData().GetSerializedData(&bytes));
  const std::string type = data->GetData().GetTypeName();
  // The receiver's broadcast returns only once its handlers ran, and so does the call.
  routing::routing_parameters synchronous;
  synchronous["synchronous"] = {0xFFFFFFFF, ""};
  const std::vector<std::uint8_t> parameters = plx::event_routing::impl::SerializeRoutingParameters(synchronous);
  const rpc::wire::event_arguments arguments{path.c_str(), type.c_str(), bytes, count, parameters.data(),
                                             static_cast<std::uint32_t>(parameters.size())};
  std::wstring text = binding_text;
  RPC_BINDING_HANDLE binding = nullptr;
  if (const RPC_STATUS status = RpcBindingFromStringBindingW(text.data(), &binding); status != RPC_S_OK) return status;
  RPC_ASYNC_STATE state{};
  RpcAsyncInitializeHandle(&state, sizeof(state));
  state.NotificationType = RpcNotificationTypeEvent;
  state.u.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  unsigned long status = plx::platform::rpc_try_except([&] { rpc::wire::SendAdHocEvent(&state, binding, arguments); });
  if (status == 0) {
    WaitForSingleObject(state.u.hEvent, INFINITE);
    DWORD reply = 0;
    status = RpcAsyncCompleteCall(&state, &reply);
  }
  CloseHandle(state.u.hEvent);
  RpcBindingFree(&binding);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const rpc::endpoint_descr own{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::endpoint_descr client{argv[2], rpc::endpoint_kind_global, {}};
  plx::serialization::EnsureJsonDataTypeRegistered();
  // The installed-products records that a client may resend here.
  plx::lumic::RegisterLumicDataType();
  std::shared_ptr<rpc::IModule> transport;
  std::shared_ptr<rpc::IRpcEndpoint> endpoint;
  try {
    for (int i = 3; i < argc; ++i) {
      if (!script_entry(plx::strings::ToUtf8(argv[i]))) throw plx::exceptions::error(87, "bad script entry");
    }
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize(own, rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
    endpoint = transport->GetPrimaryEndpoint();
    endpoint->AskToResendRequestsOrDriftonsToMe("app.*", client);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  // Mutexes are owned per thread: this one, the command thread, takes and releases them all.
  std::map<std::string, std::unique_ptr<plx::lumic::global_mutex>> held;
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.empty()) continue;
    try {
      Json::Value data;
      if (f[0] == "exit") {
        break;
      } else if (f[0] == "adhoc" && f.size() == 3 && parse(f[2], &data)) {
        transport->BroadcastAdHocEvent(f[1], json_holder(data), {});
        say("sent\t" + f[1]);
      } else if (f[0] == "adhoc_to" && f.size() == 4 && parse(f[3], &data)) {
        const unsigned long status = ad_hoc_to(plx::strings::FromUtf8(f[1].data(), f[1].size()), f[2], data);
        say("sent\t" + f[2] + "\t" + std::to_string(status));
      } else if (f[0] == "listen" && f.size() == 2) {
        listen(f[1]);
        endpoint->AskToResendEventsToMe(f[1], client);
        say("listening\t" + f[1]);
      } else if (f[0] == "event" && f.size() == 4 && parse(f[3], &data)) {
        const rpc::endpoint_descr target = rpc::endpoint_descr::FromConnectionString(plx::strings::FromUtf8(f[1].data(), f[1].size()));
        routing::routing_parameters synchronous;
        synchronous["synchronous"] = {60000, ""};
        endpoint->BroadcastEvent(target, 0, f[2], json_holder(data), synchronous);
        say("sent\t" + f[2]);
      } else if ((f[0] == "answer" && f.size() == 3) || (f[0] == "refuse" && f.size() == 2)) {
        script(f[0], f[1], f.size() == 3 ? f[2] : "");
        say("script\t" + f[1]);
      } else if (f[0] == "take" && f.size() == 2) {
        auto lock = std::make_unique<plx::lumic::global_mutex>(plx::strings::FromUtf8(f[1].data(), f[1].size()));
        if (lock->try_lock()) {
          held[f[1]] = std::move(lock);
          say("taken\t" + f[1]);
        } else {
          say("busy\t" + f[1]);
        }
      } else if (f[0] == "release" && f.size() == 2) {
        if (auto found = held.find(f[1]); found != held.end()) {
          found->second->unlock();
          held.erase(found);
        }
        say("released\t" + f[1]);
      } else if (f[0] == "ping") {
        say("pong");
      } else if (f[0] == "unstall") {
        const std::lock_guard<std::mutex> guard(g_lock);
        g_unstall = true;
        g_unstalled.notify_all();
        say("unstalled");
      } else {
        say("error\t87\tunknown command " + one_line(line));
      }
    } catch (const std::exception& e) {
      say("error\t-1\t" + one_line(e.what()));
    }
  }
  held.clear();
  {
    const std::lock_guard<std::mutex> guard(g_lock);
    g_unstall = true;
    g_unstalled.notify_all();
  }
  g_handlers.clear();
  endpoint.reset();
  transport->Close(0);
  g_listeners.clear();
  say("exit");
  return 0;
}
