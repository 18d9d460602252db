// The other process of the transport's tests: initialises the transport module with a primary endpoint and
// reports on standard output, one tab-separated line each, what reaches its bus and what its commands did.
//   endpoint_peer <primary name> <trust> [mask:<event mask>] [rmask:<request mask>] [endpoint:<name>] [json]...
// "json" makes the primary endpoint take custom data as JSON; "drop:<path>" ends the connection of the call
// that delivers an event of that path, before it is answered (the process goes on); "v1only" withdraws the asynchronous
// interface, so that its callers get synchronous contexts only; "stall:<path>" makes an event and a request of that
// path, once they reach the handlers of the thread that received them, report it and never be answered. <trust> is "all", "none", a comma-separated list of process ids, or "hold:<event name>": the first trust
// check sets the named event and never returns (the process is killed there, in the middle of a handshake).
// Lines written:
//   ready <pid>                                         the module is initialised
//   error <code> <text>                                 it is not (the program ends with 1)
//   event <main|rpc_adhoc> <path> <type> <text> <name>=<number>|<text>...
//   opened <0|1>, connected <0|1>, closed, module-closed, synced, event-sent
//   stalled <event|request> <path>                      a call of the stalled path waits for no answer
//   request <0|1> <output type> <output text> <error type> <error text>   (a request's outcome)
//   drifton <output type> <output text> <error type> <error text>          (a drifton's outcome)
//   failed <code> <text>                                                    (a send threw)
// Commands on standard input, one a line:
//   open <connection string>       the primary endpoint opens its contexts to that endpoint
//   connected <connection string>  whether it holds contexts to it
//   close <connection string>      drops them
//   sync                           lets the bus's asynchronous handlers finish, then answers
//   send-event <cs> <path> <text> [<parameter>...]            the primary endpoint sends to that endpoint
//   send-request <cs> <path> <text> [<parameter>...]
//   send-drifton <cs> <path> <text> <output text> [<parameter>...]
//   close-module, exit
// A text "-" is no data, "exception:<code>" a remote_exception_data with that code, "tuple:<a>|<b>[|<c>]" a
// tuple of those strings, anything else a string; a parameter is <name>=<number> or <name>=:<text>. The text
// of a monitoring record's event is the record's JSON form, written compactly.
// Request handlers: "peer.echo" answers its input as a string, "peer.data" answers its input as it came,
// "peer.describe" answers "<input type>|<skip_request_fallbacsk or ->|<rpc_sender_endpoint_name>",
// "peer.exception" answers a remote_exception_data, "peer.own-type" data of a type only the peer registers, "peer.throw" throws an error with the code its input
// text names (2 when it names none). The drifton handler "peer.drifton" sets the output to "seen " and the input.
// Events below "relay." go on to the endpoint named by "relay_to" with the parameters they came with.
// A sibling product's settings import: "app.Settings.Import", "public.DoradVantrel.ImportSettings" and
// "public.VPN.ImportSettings" write "import <path> <filepath> <hex bytes of that file, or - when it is not
// there>" and answer as option "import:<answer>" says: "none" (the default) no data, "refuse" the error
// {"code": 5, "description": "refused"}, "malformed" the error {"code": "5", "description": 5}.
// Resending (option uuid:<object UUID> gives the primary endpoint that object):
//   ask <full path> <connection string>          asks that endpoint to resend to the primary: "asked <status>"
//   resend <all|events|requests|driftons> <mask> <connection string>
//                                                resends to it in session 0: "registered"
//   raise <path> <text> [<target session>]       an event of string data on this bus: "raised"
//   request <path> <text>                        a request on this bus: "answered <0|1> <answer text>"
//   announce                                     the primary announces its start: "announced"
//   handled                                      "handled <a.who requests> <a.d driftons>" answered here
// "a.who" answers the primary's name; "a.d" counts. The data of an ask's result event prints its result.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/files/files.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/rpc/rpc.h"
#include "platform/machine/time/time.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/register_type.h"
#include "routing/client/client.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "routing/rpc/data/ask_to_resend_result.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/data/monitoring_data.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/wire/interfaces.h"

namespace {

using namespace plx::event_routing;
namespace rpc_impl = plx::event_routing::rpc::impl;

std::mutex g_output;

// A type that only this program registers: its senders get it back as unknown data.
struct peer_only_data {
  static constexpr const char* data_type_name = "struct peer_only_data";
  std::string text;
};
void Serialize(plx::serialization::out_stream_ifc& out, const peer_only_data& value) {
  plx::serialization::Serialize(out, value.text);
}
void Deserialize(plx::serialization::in_stream_ifc& in, peer_only_data& value) {
  plx::serialization::Deserialize(in, value.text);
}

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
    if (data && data->GetData().GetTypeName().rfind("class std::tuple<struct plx::event_routing::rpc::", 0) == 0) {
      std::string type;
      Json::Value record;
      plx::serialization::JsonConversion()->UnwrapJsonEnvelope(plx::serialization::JsonConversion()->DataToJson(data),
                                                               type, record, false);
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      const std::string compact = Json::writeString(writer, record);
      buffer = plx::strings::FromUtf8(compact.data(), compact.size());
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
rpc::endpoint_descr target_of(const std::string& connection_string) {
  return rpc::endpoint_descr::FromConnectionString(
      plx::strings::FromUtf8(connection_string.data(), connection_string.size()));
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream split(text);
  for (std::string word; split >> word;) found.push_back(word);
  return found;
}

data_ptr data_of(const std::string& text) {
  if (text == "-") return nullptr;
  if (text.rfind("tuple:", 0) == 0) {
    std::vector<std::string> parts;
    std::istringstream split(text.substr(6));
    for (std::string part; std::getline(split, part, '|');) parts.push_back(part);
    if (parts.size() == 2) return rpc::MakeTypedOutput("", {}, rpc::string_tuple<2>{{parts[0], parts[1]}});
    if (parts.size() == 3) {
      return rpc::MakeTypedOutput("", {}, rpc::string_tuple<3>{{parts[0], parts[1], parts[2]}});
    }
    return rpc::MakeTypedOutput("", {}, rpc::string_tuple<1>{{text.substr(6)}});
  }
  if (text.rfind("exception:", 0) == 0) {
    data_ptr holder;
    if (remote_exception_data* value = CreateErrorData(holder)) {
      value->exceptionType = "peer";
      value->message = "from the peer";
      value->code = std::stoi(text.substr(10));
    }
    return holder;
  }
  return MakeStringData(text);
}

std::string type_of(const const_data_ptr& data) { return data ? data->GetData().GetTypeName() : "-"; }

std::string text_of(const const_data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? plx::strings::ToUtf8(*text) : "-";
}

// The parameters from the words at `first`.
routing_parameters parameters_of(const std::vector<std::string>& all, std::size_t first) {
  routing_parameters parameters;
  for (std::size_t i = first; i < all.size(); ++i) {
    const std::size_t equals = all[i].find('=');
    if (equals == std::string::npos) continue;
    const std::string value = all[i].substr(equals + 1);
    if (!value.empty() && value[0] == ':') parameters[all[i].substr(0, equals)] = {0, value.substr(1)};
    else parameters[all[i].substr(0, equals)] = {std::stoll(value), ""};
  }
  return parameters;
}

// Runs a send; a throw is reported with its code.
void reporting(const std::function<void()>& send) {
  try {
    send();
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + e.what());
  } catch (const std::exception& e) {
    say(std::string("failed\t-1\t") + e.what());
  }
}

void register_handlers(std::vector<cookie_ptr>& kept) {
  kept.push_back(RegisterRequestHandler(
      "peer.data", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                      const routing_parameters&) {
        output = std::const_pointer_cast<plx::serialization::IDataHolder>(input);
        return true;
      }));
  kept.push_back(RegisterRequestHandler(
      "peer.describe", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                          const routing_parameters& parameters) {
        const auto skip = parameters.find("skip_request_fallbacsk");
        const auto sender = parameters.find("rpc_sender_endpoint_name");
        output = MakeStringData(type_of(input) + "|" +
                                (skip == parameters.end() ? "-" : std::to_string(skip->second.numValue)) + "|" +
                                (sender == parameters.end() ? "-" : sender->second.textValue));
        return true;
      }));
  kept.push_back(RegisterRequestHandler(
      "peer.own-type", [](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                          const routing_parameters&) {
        if (peer_only_data* value = plx::serialization::impl::StandardCreator<peer_only_data>(output)) {
          value->text = "only here";
        }
        return true;
      }));
  kept.push_back(RegisterRequestHandler(
      "peer.exception", [](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                           const routing_parameters&) {
        output = data_of("exception:7");
        return true;
      }));
  kept.push_back(RegisterDriftonHandler(
      "peer.drifton", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                         const routing_parameters&) { output = MakeStringData("seen " + text_of(input)); }));
}

// True when the command was one of these.
bool resend_command(rpc_impl::RpcEndpoint& endpoint, const resend_counts& counts, const std::string& command,
                    const std::string& argument) {
  const std::vector<std::string> w = words(argument);
  const auto target = [&](std::size_t at) { return target_of(at < w.size() ? w[at] : ""); };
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

// The bytes of a file of the machine in hexadecimal, "-" when it cannot be read.
std::string file_bytes(const std::string& path) {
  const std::wstring wide = plx::strings::FromUtf8(path.data(), path.size());
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "-";
  std::string hex;
  unsigned char buffer[256];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    for (DWORD i = 0; i < read; ++i) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[buffer[i] >> 4];
      hex += digits[buffer[i] & 15];
    }
  }
  CloseHandle(file);
  return hex;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  rpc::endpoint_descr primary{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::trust_predicate trust = trust_rule(plx::strings::ToUtf8(argv[2]));
  std::vector<std::string> event_masks;
  std::vector<std::string> request_masks;
  std::vector<std::wstring> extra_endpoints;
  rpc::RpcEndpointFlags flags = rpc::RpcEndpointFlags::none;
  std::string drop_on;
  std::string stall_on;
  bool v1_only = false;
  std::string import_answer = "none";
  for (int i = 3; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option == L"json") {
      flags = rpc::RpcEndpointFlags::CustomDataAsJson;
      continue;
    }
    if (option == L"v1only") {
      v1_only = true;
      continue;
    }
    if (option.rfind(L"drop:", 0) == 0) {
      drop_on = plx::strings::ToUtf8(option.substr(5));
      continue;
    }
    if (option.rfind(L"import:", 0) == 0) {
      import_answer = plx::strings::ToUtf8(option.substr(7));
      continue;
    }
    if (option.rfind(L"stall:", 0) == 0) {
      stall_on = plx::strings::ToUtf8(option.substr(6));
      continue;
    }
    if (option.rfind(L"mask:", 0) == 0) event_masks.push_back(plx::strings::ToUtf8(option.substr(5)));
    else if (option.rfind(L"rmask:", 0) == 0) request_masks.push_back(plx::strings::ToUtf8(option.substr(6)));
    else if (option.rfind(L"endpoint:", 0) == 0) extra_endpoints.push_back(option.substr(9));
    else if (option.rfind(L"uuid:", 0) == 0) UuidFromStringW(option.substr(5).data(), &primary.object_uuid);
    else return 2;
  }

  // A monitor reads the records it is sent.
  rpc::EnsureMonitoringTypesRegistered();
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
      "peer.throw", [](const std::string&, const const_data_ptr& input, data_ptr&, data_ptr&,
                       const routing_parameters&) -> bool {
        const std::string code = text_of(input);
        const bool number = !code.empty() && code.find_first_not_of("0123456789") == std::string::npos;
        throw plx::exceptions::error(number ? std::stoi(code) : 2, "peer.throw");
      });
  std::vector<cookie_ptr> handlers;
  register_handlers(handlers);
  for (const char* path : {"app.Settings.Import", "public.DoradVantrel.ImportSettings", "public.VPN.ImportSettings"}) {
    handlers.push_back(RegisterRequestHandler(path, [import_answer](const std::string& path, const const_data_ptr& input,
                                                                    data_ptr&, data_ptr& error,
                                                                    const routing_parameters&) {
      const Json::Value* request = plx::serialization::impl::AccessJsonData(input);
      const std::string file = request && (*request)["filepath"].isString() ? (*request)["filepath"].asString() : "";
      say("import\t" + path + "\t" + file + "\t" + file_bytes(file));
      Json::Value answer(Json::objectValue);
      if (import_answer == "refuse") {
        answer["code"] = 5;
        answer["description"] = "refused";
      } else if (import_answer == "malformed") {
        answer["code"] = "5";
        answer["description"] = 5;
      }
      if (!answer.empty()) error = plx::serialization::impl::JsonDataFromJson(answer);
      return true;
    }));
  }
  plx::tasklib::registrations types;
  plx::serialization::serialization_traits_impl::register_type<peer_only_data>(types,
                                                                               *plx::serialization::BinSerialization());
  if (!drop_on.empty()) {
    // The synchronous part runs on the server thread that received the event.
    handlers.push_back(GetEventRouting()->RegisterEventHandler(
        nullptr, drop_on,
        [](const std::string&, const const_data_ptr&, const routing_parameters&) -> bool {
          plx::platform::rpc::drop_current_connection();
          return false;
        },
        nullptr, "endpoint peer drop"));
  }
  if (!stall_on.empty()) {
    // The caller's call stays in flight: the test knows it is, and only its own side can end it.
    handlers.push_back(GetEventRouting()->RegisterEventHandler(
        nullptr, stall_on,
        [stall_on](const std::string&, const const_data_ptr&, const routing_parameters&) -> bool {
          say("stalled\tevent\t" + stall_on);
          Sleep(INFINITE);
          return false;
        },
        nullptr, "endpoint peer stall"));
    handlers.push_back(RegisterRequestHandler(
        stall_on, [stall_on](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&,
                             const routing_parameters&) -> bool {
          say("stalled\trequest\t" + stall_on);
          Sleep(INFINITE);
          return false;
        }));
  }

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
    module->Initialize(primary, flags, 0, trust, nullptr);
    endpoint = rpc_impl::GetModule().GetPrimaryEndpoint();
    if (v1_only) RpcServerUnregisterIfEx(&rpc::wire::EventRoutingRpcV5_server, nullptr, 0);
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

  // Events below "relay." go on with the parameters they came with (the first sender's keys among them).
  const cookie_ptr relay = GetEventRouting()->RegisterEventHandler(
      nullptr, "relay.*", nullptr,
      [&endpoint](const std::string& path, const const_data_ptr& data, const routing_parameters& parameters) {
        const auto to = parameters.find("relay_to");
        if (to == parameters.end() || !endpoint) return;
        routing_parameters onward = parameters;
        onward.erase("relay_to");
        endpoint->BroadcastEvent(target_of(to->second.textValue), 0, path,
                                 std::const_pointer_cast<plx::serialization::IDataHolder>(data), onward);
      },
      "endpoint peer relay");

  // One entry per command; each gets the rest of its line.
  const std::map<std::string, std::function<void(const std::string&)>> commands = {
      {"open",
       [&](const std::string& argument) {
         say(std::string("opened\t") + (endpoint->GetOrCreateCallContext(described(argument)) ? "1" : "0"));
       }},
      {"connected",
       [&](const std::string& argument) {
         say(std::string("connected\t") +
             (endpoint->IsConnectedTo(plx::strings::FromUtf8(argument.data(), argument.size())) ? "1" : "0"));
       }},
      {"close",
       [&](const std::string& argument) {
         endpoint->DropCallContext(described(argument).object_binding);
         say("closed");
       }},
      {"sync",
       [&](const std::string&) {
         GetEventRouting()->WaitForAsyncHandlers();
         GetEventRoutingFor(rpc_impl::k_ad_hoc_routing)->WaitForAsyncHandlers();
         say("synced");
       }},
      {"send-event",
       [&](const std::string& argument) {
         const std::vector<std::string> w = words(argument);
         if (w.size() < 3) return;
         reporting([&] {
           endpoint->BroadcastEvent(target_of(w[0]), 0, w[1], data_of(w[2]), parameters_of(w, 3));
           say("event-sent");
         });
       }},
      {"send-request",
       [&](const std::string& argument) {
         const std::vector<std::string> w = words(argument);
         if (w.size() < 3) return;
         reporting([&] {
           data_ptr output;
           data_ptr error;
           const bool handled = endpoint->SendRequest(target_of(w[0]), 0, w[1], data_of(w[2]),
                                                      output, error, parameters_of(w, 3));
           say(std::string("request\t") + (handled ? "1" : "0") + "\t" + type_of(output) + "\t" + text_of(output) +
               "\t" + type_of(error) + "\t" + text_of(error));
         });
       }},
      {"send-drifton",
       [&](const std::string& argument) {
         const std::vector<std::string> w = words(argument);
         if (w.size() < 4) return;
         reporting([&] {
           data_ptr output = data_of(w[3]);
           data_ptr error;
           endpoint->SendDrifton(target_of(w[0]), 0, w[1], data_of(w[2]), output, error,
                                 parameters_of(w, 4));
           say("drifton\t" + type_of(output) + "\t" + text_of(output) + "\t" + type_of(error) + "\t" +
               text_of(error));
         });
       }},
      {"close-module",
       [&](const std::string&) {
         endpoint.reset();
         extras.clear();
         module->Close(0);
         say("module-closed");
       }},
  };

  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "exit") break;
    const auto found = commands.find(command);
    if (found != commands.end()) found->second(argument);
    else if (endpoint) resend_command(*endpoint, counts, command, argument);
  }
  return 0;
}
