// The telemetry client in a process of its own, for the tests that kill it, restart the machine or need more
// than one client process. It reads config.def of C:\Defs as the client tests' fixture does.
//   telemetry_peer enqueue <storage> <records> <event name>
//       registers product 1, sets two events a record, sends 2 * <records> + 1 events of type 3.<n> (the
//       last stays in its queue), sets the named event and waits to be killed.
//   telemetry_peer deliver <storage> <event name>
//       starts the client (its stored records are loaded and sent by themselves), waits for the named
//       event, then closes the client and waits for its tasks.
//   telemetry_peer standalone <own endpoint> <storage, "-" for none> <product code>
//       the process-wide standalone client with the product's identity, its endpoint on the machine's RPC.
//   telemetry_peer private <storage, "-" for none> <product code>
//       a private standalone client (the module does not keep it) with the product's identity.
//   telemetry_peer forwarder <own endpoint> <standalone endpoint>
//       the process-wide forwarding client; its "tolbin_client.*" events are resent to the standalone
//       peer's endpoint, and its "tolbin.client.flush.all" requests.
//   All three write "ready <pid>", then take commands on standard input, one a line, answering one line each
//   ("error <text>" when the command raised). A limit is in machine milliseconds, or "infinite":
//     event <product> <user> <type, dotted> <time in 100 ns> [<key>=<text> ...]    -> sent
//     flush <product>                                                             -> flushed
//     flush-all <true|false>   (forwarder) the request "tolbin.client.flush.all"  -> flushed-all <handled 0|1>
//     register-user <user> <uuid>                                                 -> registered
//     close-session <user>                                                        -> session-closed
//     set-options <events per record> <record size>                               -> options-set
//     close | close-without-sending                                               -> closed
//     wait <limit>             WaitForAllCurrentlyRunningTasks                    -> waited <ended 0|1>
//     cancel                   CancelAllPendingOperations                         -> cancelled
//     destroy <limit>          the module's Destroy (of the process-wide client)  -> destroyed
//     log <path>               the client log's own file                          -> logging
//     settings                 config.def read anew                               -> settings
//     pending <product> <user> <format>   (not forwarder) the events waiting there -> pending <n>
//     sampling <key>                       the process's sampling key              -> sampling
//     runs                    (not forwarder) the periodic runs ended so far        -> runs <n>
//     exit                                 closes the client and waits for its tasks
// Exit codes: 0 done, 100 bad command line, 101 the event could not be opened, 102 an error was raised.
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/settings/src/property/settings_module.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "routing/rpc/rpc_module.h"
#include "telemetry/client/client_settings.h"
#include "routing/client/client.h"
#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/forwarding/event_routing_defs.h"
#include "telemetry/client/module/sender/standalone_sender.h"
#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/client/module/tests/support/user_identity.h"
#include "telemetry/client/tests/support/local_settings.h"
#include "telemetry/records/tests/support/test_identity.h"
#include "tests/support/peer_lines.h"

namespace {

using namespace plx::tolbin_client;

// Every settings module the peer made: one replaced by a later reading stays, as the client may still hold it.
std::vector<std::unique_ptr<plx::settings::SettingsModule>>& SettingsModules() {
  static std::vector<std::unique_ptr<plx::settings::SettingsModule>> modules;
  return modules;
}

// Reads config.def anew into a settings module the client uses from now on.
void StartSettings() {
  if (SettingsModules().empty()) testing::StoreLocalSettingsConfig();
  plx::settings::Config config;
  config.dataFolder = L"C:\\Data";
  config.definitionsFolder = L"C:\\Defs";
  config.mode = plx::settings::Local | plx::settings::Server | plx::settings::DoradIntegration;
  config.rpcMarshalingIntoService = false;
  SettingsModules().push_back(std::make_unique<plx::settings::SettingsModule>(config));
  SetClientSettingsForTesting(SettingsModules().back().get());
}

std::shared_ptr<testing::test_identity> ProductIdentity(std::int32_t code) {
  auto identity = std::make_shared<testing::test_identity>();
  identity->code = code;
  identity->hwid = L"HW-1";
  identity->guid = L"GUID-1";
  return identity;
}

int Enqueue(const std::wstring& storage, int records, const wchar_t* event_name) {
  HANDLE stored = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name);
  if (!stored) return 101;
  const auto module = ModuleInterface().Acquire();
  const auto client = module->InitializeGlobalStandAlone(storage);
  auto options = client->GetOptions();
  options->SetMaxEventsPerRecord(2);
  client->SetOptions(options);
  const auto product = client->GetProductClient(1);
  product->SetIdentity(ProductIdentity(1));
  for (int i = 0; i < 2 * records + 1; ++i) {
    auto event = module->CreateEvent();
    event->SetType({3, static_cast<std::uint32_t>(i)});
    // A full queue hands its record to the record sender, which stores it, before SendEvent returns.
    product->SendEvent(0, event);
  }
  SetEvent(stored);
  Sleep(INFINITE);
  return 0;
}

int Deliver(const std::wstring& storage, const wchar_t* event_name) {
  HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, event_name);
  if (!done) return 101;
  const auto module = ModuleInterface().Acquire();
  module->InitializeGlobalStandAlone(storage);
  WaitForSingleObject(done, INFINITE);
  module->Destroy(plx::threading::infinite);
  return 0;
}

namespace rpc = plx::event_routing::rpc;
using plx::testing::one_line;
using plx::testing::say;

std::shared_ptr<rpc::IModule> StartTransport(const std::wstring& name) {
  auto transport = rpc::RpcModuleInterface().Acquire();
  transport->Initialize({name, rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                        [](std::uint32_t) { return true; }, nullptr);
  return transport;
}

// "event <product> <user> <a.b...> <time> [k=v ...]"
void SendEvent(ITolbinClientModule& module, ITolbinClient& client, std::istringstream& in) {
  std::int32_t product = 0;
  std::int32_t user = 0;
  std::string type;
  std::int64_t time = 0;
  if (!(in >> product >> user >> type >> time)) throw std::invalid_argument("event: bad arguments");
  auto event = module.CreateEvent();
  std::vector<std::uint32_t> numbers;
  std::istringstream parts(type);
  for (std::string part; std::getline(parts, part, '.');) numbers.push_back(std::stoul(part));
  event->SetType(numbers);
  event->SetTime(time);
  for (std::string pair; in >> pair;) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("event: bad parameter " + pair);
    event->GetParams()[plx::strings::to_wide_utf8(pair.substr(0, equals))] =
        ParamValue{ParamValue::Text, plx::strings::to_wide_utf8(pair.substr(equals + 1)), 0};
  }
  client.GetProductClient(product)->SendEvent(user, event);
  say("sent");
}

// A limit of the wait and destroy commands: machine milliseconds, or "infinite".
plx::threading::duration ReadLimit(std::istringstream& in) {
  std::string text;
  in >> text;
  if (text == "infinite") return plx::threading::infinite;
  return static_cast<plx::threading::duration>(std::stoll(text)) * 1000;
}

// What the commands act on: the client, process-wide (kept by the module) or private, and for a standalone
// client its sender.
struct Peer {
  std::shared_ptr<ITolbinClientModule> module;
  std::shared_ptr<ITolbinClient> client;
  TolbinStandAloneSender* standalone = nullptr;
  bool process_wide = true;
};

// The client-level commands; false for a command it does not know.
bool ClientCommand(const Peer& peer, const std::string& command, std::istringstream& in) {
  ITolbinClient& client = *peer.client;
  if (command == "register-user") {
    std::int32_t user = 0;
    std::string uuid;
    if (!(in >> user >> uuid)) throw std::invalid_argument("register-user: bad arguments");
    client.RegisterUser(user, std::make_shared<testing::test_user>(plx::strings::to_wide_utf8(uuid), std::nullopt));
    say("registered");
  } else if (command == "close-session") {
    std::int32_t user = 0;
    in >> user;
    client.CloseSession(user);
    say("session-closed");
  } else if (command == "set-options") {
    std::int32_t events = 0, size = 0;
    if (!(in >> events >> size)) throw std::invalid_argument("set-options: bad arguments");
    auto options = client.GetOptions();
    if (!options) throw std::invalid_argument("set-options: the client has no options");
    options->SetMaxEventsPerRecord(events);
    options->SetMaxRecordSize(size);
    client.SetOptions(options);
    say("options-set");
  } else if (command == "close") {
    client.Close();
    say("closed");
  } else if (command == "close-without-sending") {
    client.CloseWithoutSending();
    say("closed");
  } else if (command == "wait") {
    const bool ended = client.WaitForAllCurrentlyRunningTasks(ReadLimit(in));
    say(std::string("waited\t") + (ended ? "1" : "0"));
  } else if (command == "cancel") {
    client.CancelAllPendingOperations();
    say("cancelled");
  } else if (command == "destroy") {
    peer.module->Destroy(ReadLimit(in));
    say("destroyed");
  } else if (command == "log") {
    std::string path;
    in >> path;
    peer.module->SetLogFile(plx::strings::to_wide_utf8(path));
    say("logging");
  } else if (command == "settings") {
    StartSettings();
    say("settings");
  } else {
    return false;
  }
  return true;
}

// The command loop of every mode.
int Serve(const Peer& peer) {
  ITolbinClientModule& module = *peer.module;
  ITolbinClient& client = *peer.client;
  TolbinStandAloneSender* const standalone = peer.standalone;
  say("ready\t" + std::to_string(GetCurrentProcessId()));
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "exit") break;
    try {
      if (command == "event") {
        SendEvent(module, client, in);
      } else if (command == "flush") {
        std::int32_t product = 0;
        in >> product;
        client.GetProductClient(product)->Flush();
        say("flushed");
      } else if (command == "flush-all" && !standalone) {
        std::string wait;
        in >> wait;
        std::shared_ptr<plx::serialization::IDataHolder> holder;
        *event_routing_defs::MakeData<event_routing_defs::FlushAllArgument>(event_routing_defs::k_flush_all_path,
                                                                           holder) =
            event_routing_defs::FlushAllArgument{wait == "true"};
        plx::event_routing::data_ptr output, error;
        const bool handled =
            plx::event_routing::SendRequest(event_routing_defs::k_flush_all_path, holder, output, error, {});
        say(std::string("flushed-all\t") + (handled ? "1" : "0"));
      } else if (command == "sampling") {
        std::uint64_t key = 0;
        in >> key;
        module.SetSamplingKey(key);
        say("sampling");
      } else if (command == "runs" && standalone) {
        say("runs\t" + std::to_string(standalone->PeriodicRunsEnded()));
      } else if (command == "pending" && standalone) {
        std::int32_t product = 0, user = 0, format = 0;
        in >> product >> user >> format;
        const auto registration = standalone->Registration(product);
        say("pending\t" +
            std::to_string(registration ? registration->GetOrCreateQueue(user, format)->PendingCount() : 0));
      } else if (!ClientCommand(peer, command, in)) {
        say("error\tunknown command " + one_line(line));
      }
    } catch (const std::exception& e) {
      say("error\t" + one_line(e.what()));
    }
  }
  if (peer.process_wide) {
    module.Destroy(plx::threading::infinite);
  } else if (!standalone->IsClosed()) {
    client.Close();
  }
  if (standalone) client.WaitForAllCurrentlyRunningTasks(plx::threading::infinite);
  return 0;
}

Peer StandalonePeer(const std::wstring& storage, std::int32_t code, bool process_wide) {
  Peer peer;
  peer.module = ModuleInterface().Acquire();
  const std::wstring folder = storage == L"-" ? std::wstring() : storage;
  peer.client = process_wide ? peer.module->InitializeGlobalStandAlone(folder) : peer.module->CreateClient(folder);
  peer.client->GetProductClient(code)->SetIdentity(ProductIdentity(code));
  peer.standalone = static_cast<TolbinClient&>(*peer.client).StandAloneSender().get();
  peer.process_wide = process_wide;
  return peer;
}

int Standalone(const std::wstring& endpoint, const std::wstring& storage, std::int32_t code) {
  const auto transport = StartTransport(endpoint);
  const int result = Serve(StandalonePeer(storage, code, true));
  transport->Close(0);
  return result;
}

int Forwarder(const std::wstring& endpoint, const std::wstring& standalone) {
  const auto transport = StartTransport(endpoint);
  const rpc::target_sessions any_session = [](rpc::notification_type, const std::string&,
                                              const plx::event_routing::routing_parameters&) {
    return std::vector<std::uint32_t>{0};
  };
  const rpc::endpoint_descr target{standalone, rpc::endpoint_kind_global, {}};
  const auto primary = transport->GetPrimaryEndpoint();
  primary->ResendEventsTo("tolbin_client.*", target, any_session);
  primary->ResendRequestsTo(event_routing_defs::k_flush_all_path, target, any_session);
  Peer peer;
  peer.module = ModuleInterface().Acquire();
  peer.client = peer.module->InitializeAsEventRoutingSender();
  const int result = Serve(peer);
  transport->Close(0);
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 100;
  const std::wstring command = argv[1];
  StartSettings();
  int result = 100;
  try {
    if (command == L"enqueue" && argc == 5) {
      result = Enqueue(argv[2], std::stoi(argv[3]), argv[4]);
    } else if (command == L"deliver" && argc == 4) {
      result = Deliver(argv[2], argv[3]);
    } else if (command == L"standalone" && argc == 5) {
      result = Standalone(argv[2], argv[3], std::stoi(argv[4]));
    } else if (command == L"private" && argc == 4) {
      result = Serve(StandalonePeer(argv[2], std::stoi(argv[3]), false));
    } else if (command == L"forwarder" && argc == 4) {
      result = Forwarder(argv[2], argv[3]);
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    result = 102;
  }
  SetClientSettingsForTesting(nullptr);
  SettingsModules().clear();
  return result;
}
