// The antivirus service's main status as a process of the machine, for the statistics report: its primary
// endpoint on the event-routing RPC transport under the service's instance name, answering the main-status
// request with a colour from its command line.
//   service_status_peer <own endpoint name> <color>
// <color> is the JSON text of the member "color" of the answer {"color": <color>} to
// "plx::ServiceMainStatus#get_json" (a number, or any other JSON to see the reader's default), or "refuse"
// (the request is not handled).
// Lines written (fields separated by tabs):
//   ready <pid>          the endpoint runs (else "error <code> <text>" and the program ends with 1)
//   asked <path>         a main-status request came (answered or refused as set)
//   exit                 after the command "exit" on standard input, once the transport is closed
#include <iostream>
#include <memory>
#include <string>

#include <json/json.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "tests/support/peer_json.h"
#include "tests/support/peer_lines.h"

namespace {

namespace rpc = plx::event_routing::rpc;
namespace routing = plx::event_routing;
using plx::testing::json_holder;
using plx::testing::one_line;
using plx::testing::parse;
using plx::testing::say;

constexpr char kMainStatus[] = "plx::ServiceMainStatus#get_json";

std::string g_color;  // set before the handler is registered, read only after

bool answer_status(const std::string& path, const routing::const_data_ptr&, routing::data_ptr& output,
                   routing::data_ptr&, const routing::routing_parameters&) {
  say("asked\t" + one_line(path));
  if (g_color == "refuse") return false;
  Json::Value answer(Json::objectValue);
  if (!parse(g_color, &answer["color"])) return false;
  output = json_holder(answer);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const rpc::endpoint_descr own{argv[1], rpc::endpoint_kind_global, {}};
  g_color = plx::strings::ToUtf8(argv[2]);
  plx::serialization::EnsureJsonDataTypeRegistered();

  std::shared_ptr<rpc::IModule> transport;
  routing::cookie_ptr handler;
  try {
    handler = routing::RegisterRequestHandler(kMainStatus, answer_status, "service status peer");
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize(own, rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  for (std::string line; std::getline(std::cin, line);) {
    if (line == "exit") break;
    say("error\t87\tunknown command " + one_line(line));
  }
  transport->Close(0);
  handler.reset();
  say("exit");
  return 0;
}
