// The other process of the transport's tests: initialises the transport module with a primary endpoint and
// reports on standard output, one tab-separated line each, what reaches its bus and what its commands did.
//   endpoint_peer <primary name> <trust> [mask:<event mask>] [rmask:<request mask>] [endpoint:<name>]...
// <trust> is "all", "none", a comma-separated list of process ids, or "hold:<event name>": the first trust
// check sets the named event and never returns (the process is killed there, in the middle of a handshake).
// Lines written:
//   ready <pid>                                         the module is initialised
//   error <code> <text>                                 it is not (the program ends with 1)
//   event <main|rpc_adhoc> <path> <type> <text> <name>=<number>|<text>...
//   opened <0|1>, connected <0|1>, closed, module-closed, synced
// Commands on standard input, one a line:
//   open <connection string>       the primary endpoint opens its contexts to that endpoint
//   connected <connection string>  whether it holds contexts to it
//   close <connection string>      drops them
//   sync                           lets the bus's asynchronous handlers finish, then answers
//   close-module, exit
// Request handlers: "peer.echo" answers its input, "peer.throw" throws an error with code 2.
// Resending (option uuid:<object UUID> gives the primary endpoint that object):
//   ask <full path> <connection string>          asks that endpoint to resend to the primary: "asked <status>"
//   resend <all|events|requests|driftons> <mask> <connection string>
//                                                resends to it in session 0: "registered"
//   allow <event|request|clear> [<mask>]         the primary's allowed-resending masks: "allowed"
//   raise <path> <text> [<target session>]       an event of string data on this bus: "raised"
//   request <path> <text>                        a request on this bus: "answered <0|1> <answer text>"
//   drifton <path>                               a drifton on this bus: "drifted"
//   announce                                     the primary announces its start: "announced"
//   handled                                      "handled <a.who requests> <a.d driftons>" answered here
// "a.who" answers the primary's name; "a.d" counts. The data of an ask's result event prints its result.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/objects.h"
#include "platform/processes.h"
#include "platform/time.h"
#include "routing/client/client.h"
#include "framework/serialization/data.h"
#include "routing/rpc/data/ask_to_resend_result.h"
#include "routing/rpc/impl/ad_hoc_delivery.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/rpc_endpoint.h"
#include "routing/rpc/impl/secure_contexts.h"
#include "routing/rpc/rpc_module.h"

namespace {

using namespace plx::event_routing;
namespace rpc_impl = plx::event_routing::rpc::impl;

std::mutex g_output;

void say(const std::string& line) {
  const std::lock_guard<std::mutex> guard(g_output);
  std::cout << line << '\n' << std::flush;
}

rpc::trust_predicate trust_rule(const std::string& rule) {
  if (rule == "all") return [](std::uint32_t) { return true; };
  if (rule == "none") return [](std::uint32_t) { return false; };
  if (rule.rfind("hold:", 0) == 0) {
    const std::wstring name = plx::strings::FromUtf8(rule.data() + 5, rule.size() - 5);
    return [name](std::uint32_t) -> bool {
      if (HANDLE reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) SetEvent(reached);
      Sleep(INFINITE);
      return false;
    };
  }
  std::set<std::uint32_t> trusted;
  std::istringstream list(rule);
  for (std::string id; std::getline(list, id, ',');) trusted.insert(static_cast<std::uint32_t>(std::stoul(id)));
  return [trusted](std::uint32_t pid) { return trusted.count(pid) != 0; };
}

cookie_ptr record_events(const std::shared_ptr<IEventRouting>& routing, const std::string& label) {
  event_async_part print = [label](const std::string& path, const const_data_ptr& data,
                                   const routing_parameters& parameters) {
    std::wstring buffer;
    const std::wstring* text = DataToWideString(data, buffer);
    using result_holder = plx::serialization::ConcreteData<rpc::event::ask_to_resend_to_me_result>;
    if (auto* result = data ? plx::serialization::DataAs<result_holder>(*data) : nullptr) {
      buffer = std::to_wstring(result->Value().result);
      text = &buffer;
    }
    std::string line = "event\t" + label + "\t" + path + "\t" + (data ? data->GetData().GetTypeName() : "") + "\t" +
                       (text ? plx::strings::ToUtf8(*text) : "");
    for (const auto& [name, value] : parameters) {
      line += "\t" + name + "=" + std::to_string(value.numValue) + "|" + value.textValue;
    }
    say(line);
  };
  return routing->RegisterEventHandler(nullptr, "*", nullptr, std::move(print), "endpoint peer");
}

rpc::full_endpoint_descr described(const std::string& connection_string) {
  return {rpc::endpoint_descr::FromConnectionString(plx::strings::FromUtf8(connection_string.data(),
                                                                           connection_string.size())),
          0};
}

// --- Resending commands ---
struct resend_counts {
  std::atomic<int> requests{0};
  std::atomic<int> driftons{0};
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream split(text);
  for (std::string word; split >> word;) found.push_back(word);
  return found;
}

std::string text_of(const const_data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? plx::strings::ToUtf8(*text) : "";
}

// True when the command was one of these.
bool resend_command(rpc_impl::RpcEndpoint& endpoint, const resend_counts& counts, const std::string& command,
                    const std::string& argument) {
  const std::vector<std::string> w = words(argument);
  const auto target = [&](std::size_t at) {
    const std::string& text = at < w.size() ? w[at] : "";
    return rpc::endpoint_descr::FromConnectionString(plx::strings::FromUtf8(text.data(), text.size()));
  };
  if (command == "ask" && w.size() == 2) {
    say("asked\t" + std::to_string(endpoint.AskToResendToMe(w[0], target(1))));
  } else if (command == "resend" && w.size() == 3) {
    const rpc::target_sessions zero = [](rpc::notification_type, const std::string&, const routing_parameters&) {
      return std::vector<std::uint32_t>{0};
    };
    if (w[0] == "all") endpoint.ResendTo(w[1], target(2), zero);
    if (w[0] == "events") endpoint.ResendEventsTo(w[1], target(2), zero);
    if (w[0] == "requests") endpoint.ResendRequestsTo(w[1], target(2), zero);
    if (w[0] == "driftons") endpoint.ResendDriftonsTo(w[1], target(2), zero);
    say("registered");
  } else if (command == "allow" && !w.empty()) {
    if (w[0] == "clear") endpoint.ClearAllowedResendingMasks();
    if (w[0] == "event" && w.size() == 2) endpoint.AddAllowedEventResendingMask(w[1]);
    if (w[0] == "request" && w.size() == 2) endpoint.AddAllowedRequestOrDriftonResendingMask(w[1]);
    say("allowed");
  } else if (command == "raise" && w.size() >= 2) {
    routing_parameters parameters;
    if (w.size() > 2) parameters["target_session"] = {std::stoll(w[2]), ""};
    Broadcast(w[0], MakeStringData(w[1]), parameters);
    say("raised");
  } else if (command == "request" && w.size() == 2) {
    data_ptr output;
    data_ptr error;
    const bool handled =
        GetRequestRouting()->SendRequest(w[0], MakeStringData(w[1]), output, error,
                                         {{"supress_not_processed_exception", {1, ""}}});
    say(std::string("answered\t") + (handled ? "1" : "0") + "\t" + text_of(output));
  } else if (command == "drifton" && w.size() == 1) {
    data_ptr output;
    data_ptr error;
    GetDriftonRouting()->SendDrifton(w[0], nullptr, output, error, {});
    say("drifted");
  } else if (command == "announce") {
    endpoint.BroadcastEndPointInitializedEvent();
    say("announced");
  } else if (command == "handled") {
    say("handled\t" + std::to_string(counts.requests) + "\t" + std::to_string(counts.driftons));
  } else {
    return false;
  }
  return true;
}
// --- end of resending commands ---

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  rpc::endpoint_descr primary{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::trust_predicate trust = trust_rule(plx::strings::ToUtf8(argv[2]));
  std::vector<std::string> event_masks;
  std::vector<std::string> request_masks;
  std::vector<std::wstring> extra_endpoints;
  for (int i = 3; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option.rfind(L"mask:", 0) == 0) event_masks.push_back(plx::strings::ToUtf8(option.substr(5)));
    else if (option.rfind(L"rmask:", 0) == 0) request_masks.push_back(plx::strings::ToUtf8(option.substr(6)));
    else if (option.rfind(L"endpoint:", 0) == 0) extra_endpoints.push_back(option.substr(9));
    else if (option.rfind(L"uuid:", 0) == 0) UuidFromStringW(option.substr(5).data(), &primary.object_uuid);
    else return 2;
  }

  const cookie_ptr main_events = record_events(GetEventRouting(), "main");
  const cookie_ptr ad_hoc_events = record_events(GetEventRoutingFor(rpc_impl::k_ad_hoc_routing), rpc_impl::k_ad_hoc_routing);
  const cookie_ptr echo = RegisterRequestHandler(
      "peer.echo", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                      const routing_parameters&) {
        std::wstring buffer;
        const std::wstring* text = DataToWideString(input, buffer);
        output = text ? MakeStringData(plx::strings::ToUtf8(*text)) : nullptr;
        return true;
      });
  const cookie_ptr thrower = RegisterRequestHandler(
      "peer.throw", [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&,
                       const routing_parameters&) -> bool { throw plx::exceptions::error(2, "peer.throw"); });

  resend_counts counts;
  const cookie_ptr who = RegisterRequestHandler(
      "a.who", [&counts, name = plx::strings::ToUtf8(primary.name)](const std::string&, const const_data_ptr&,
                                                                   data_ptr& output, data_ptr&,
                                                                   const routing_parameters&) {
        ++counts.requests;
        output = MakeStringData(name);
        return true;
      });
  const cookie_ptr drifted = RegisterDriftonHandler(
      "a.d", [&counts](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
        ++counts.driftons;
      });

  const std::shared_ptr<rpc::IModule> module = rpc::RpcModuleInterface().Acquire();
  std::shared_ptr<rpc_impl::RpcEndpoint> endpoint;
  std::vector<std::shared_ptr<rpc::IRpcEndpoint>> extras;
  try {
    module->Initialize(primary, rpc::RpcEndpointFlags::none, 0, trust, nullptr);
    endpoint = rpc_impl::GetModule().GetPrimaryEndpoint();
    // The further endpoints take the masks of the command line.
    for (const std::wstring& name : extra_endpoints) {
      auto created = module->CreateEndpoint({name, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                                            0, trust, nullptr);
      for (const std::string& mask : event_masks) created->AddAcceptedEventMask(mask);
      for (const std::string& mask : request_masks) created->AddAcceptedRequestOrDriftonMask(mask);
      extras.push_back(created);
    }
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + e.what());
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "open") {
      say(std::string("opened\t") + (endpoint->GetOrCreateCallContext(described(argument)) ? "1" : "0"));
    } else if (command == "connected") {
      say(std::string("connected\t") +
          (endpoint->IsConnectedTo(plx::strings::FromUtf8(argument.data(), argument.size())) ? "1" : "0"));
    } else if (command == "close") {
      endpoint->DropCallContext(described(argument).object_binding);
      say("closed");
    } else if (command == "sync") {
      GetEventRouting()->WaitForAsyncHandlers();
      GetEventRoutingFor(rpc_impl::k_ad_hoc_routing)->WaitForAsyncHandlers();
      say("synced");
    } else if (command == "close-module") {
      endpoint.reset();
      extras.clear();
      module->Close(0);
      say("module-closed");
    } else if (command == "exit") {
      break;
    } else if (endpoint) {
      resend_command(*endpoint, counts, command, argument);
    }
  }
  return 0;
}
