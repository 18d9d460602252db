// A process of the product that talks to a setup run's endpoints: it opens a primary endpoint of its own and
// sends what its commands say to an endpoint named on the command, writing each outcome as one
// tab-separated line (the lines of the transport tests' endpoint peer).
//   engine_client_peer <primary name> <trust: all|none>
// Lines written: "ready <pid>"; "request <0|1> <output JSON or -> <error JSON or ->"; "drifton <output type>
// <output as JSON or ->"; a send that threw answers "request|drifton failed:<code> - <text>".
// Commands, fields separated by tabs:
//   request <endpoint name> <path>                        a request without input
//   drifton <endpoint name> <path> <endpoint_list JSON|-> a drifton whose output starts as that list
//   exit
#include <json/json.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"
#include "framework/strings/conversions.h"
#include "platform/processes/processes.h"
#include "routing/interfaces.h"
#include "routing/module/enumerate_handlers.h"
#include "routing/rpc/rpc_module.h"

namespace {

using namespace plx::event_routing;
using plx::event_routing::enumerate_handlers::endpoint_list;

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// A JSON holder's value, an endpoint list in its JSON form, or "-".
std::string TextOf(const const_data_ptr& data) {
  if (!data) return "-";
  if (auto* list = plx::serialization::DataAs<plx::serialization::ConcreteData<endpoint_list>>(*data)) {
    Json::Value json;
    ToJson(json, list->Value());
    return Compact(json);
  }
  Json::Value buffer;
  const Json::Value* json = plx::serialization::ToJsonValue(data, buffer, routing_parameters{});
  return json ? Compact(*json) : "-";
}

std::string TypeOf(const const_data_ptr& data) { return data ? data->GetData().GetTypeName() : "-"; }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream split(line);
  for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
  return fields;
}

rpc::endpoint_descr Target(const std::string& name) {
  return {plx::strings::FromUtf8(name.data(), name.size()), rpc::endpoint_kind_global, {}};
}

data_ptr ListFrom(const std::string& text) {
  if (text == "-") return nullptr;
  Json::Value json;
  std::istringstream in(text);
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!Json::parseFromStream(reader, in, &json, &errors)) throw plx::exceptions::error("bad list JSON: " + errors);
  data_ptr holder = plx::serialization::BinSerialization()->CreateData(endpoint_list::data_type_name);
  endpoint_list list;
  FromJson(json, list);
  plx::serialization::DataAs<plx::serialization::ConcreteData<endpoint_list>>(*holder)->SetValue(std::move(list));
  return holder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring trust_rule = argv[2];
  const rpc::trust_predicate trust = [all = trust_rule == L"all"](std::uint32_t) { return all; };
  plx::tasklib::registrations types;
  enumerate_handlers::RegisterEndpointListType(types);
  plx::serialization::EnsureJsonDataTypeRegistered();
  const std::shared_ptr<rpc::IModule> module = rpc::RpcModuleInterface().Acquire();
  try {
    module->Initialize({argv[1], rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0, trust, nullptr);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + e.what());
    return 1;
  }
  const std::shared_ptr<rpc::IRpcEndpoint> endpoint = module->GetPrimaryEndpoint();
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> w = Fields(line);
    if (w.empty()) continue;
    if (w[0] == "exit") break;
    // Every command answers under its own word, so that a reader waiting for it never waits for ever.
    const std::string answer_word = w[0] == "drifton" ? "drifton" : "request";
    try {
      if (w[0] == "request" && w.size() == 3) {
        data_ptr output;
        data_ptr error;
        const bool handled = endpoint->SendRequest(Target(w[1]), 0, w[2], nullptr, output, error,
                                                   {{"supress_not_processed_exception", {1, ""}}});
        say(std::string("request\t") + (handled ? "1" : "0") + "\t" + TextOf(output) + "\t" + TextOf(error));
      } else if (w[0] == "drifton" && w.size() == 4) {
        data_ptr output = ListFrom(w[3]);
        data_ptr error;
        endpoint->SendDrifton(Target(w[1]), 0, w[2], nullptr, output, error, {});
        say("drifton\t" + TypeOf(output) + "\t" + TextOf(output));
      } else {
        say(answer_word + "\tfailed:-1\t-\tunknown command");
      }
    } catch (const plx::exceptions::detail::base& e) {
      say(answer_word + "\tfailed:" + std::to_string(e.code()) + "\t-\t" + e.what());
    } catch (const std::exception& e) {
      say(answer_word + "\tfailed:-1\t-\t" + e.what());
    }
  }
  module->Close(0);
  return 0;
}
