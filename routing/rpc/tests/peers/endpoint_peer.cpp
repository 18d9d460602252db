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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const rpc::endpoint_descr primary{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::trust_predicate trust = trust_rule(plx::strings::ToUtf8(argv[2]));
  std::vector<std::string> event_masks;
  std::vector<std::string> request_masks;
  std::vector<std::wstring> extra_endpoints;
  for (int i = 3; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option.rfind(L"mask:", 0) == 0) event_masks.push_back(plx::strings::ToUtf8(option.substr(5)));
    else if (option.rfind(L"rmask:", 0) == 0) request_masks.push_back(plx::strings::ToUtf8(option.substr(6)));
    else if (option.rfind(L"endpoint:", 0) == 0) extra_endpoints.push_back(option.substr(9));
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
    }
  }
  return 0;
}
