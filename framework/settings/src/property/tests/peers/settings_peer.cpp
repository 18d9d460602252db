// The other process of the settings tests across processes: a settings module in the mode its command line
// names, with its own data folder, on the event-routing RPC transport, driven by commands on standard input;
// each result, each change call and each log line it writes is one tab-separated line, flushed.
//   settings_peer [--product-plugin] [--into-service] <mode> <data folder> <primary endpoint name>
//                 <trust: all | comma-separated process ids> [<server endpoint name>]
// With --product-plugin the product's settings plug-in is registered first, as the engine registers it, so
// that the module has the product's storage and built-in defaults. With --into-service the module marshals
// its operations into the product's service (through the plug-in's connector) as a program outside the
// service does.
// With a server name a client resends its "app.settings.*" traffic there and asks the server to resend the
// "app.settings.*" events to it, before its endpoint announces its start.
// Lines written:
//   ready <pid>                 the module and its endpoint run
//   error <code> <text>         they do not (the program ends with 1)
//   log <level> <component> <text>[ <exception>]    log calls of level notice and above (of every level
//                               once store access logging is on)
//   read <code> <value>         value: a number, a text, texts joined by "|", or bytes in hex ("-" when 3...)
//   raw <code> <value text>     the server's own store value, read past dispatcher and cache, as Variant(...)
//   written <code>, deleted <code>, enumerated <code> <path>...
//   subscribed <id>, unsubscribed, changed <id> <path>, changed-value <id> <path> <value text>
//   mode <mode>, logging, synced, announced, resending, watching <0 | 1 path only | 2 with value>, hearing
//   heard <event> <number of paths>   an announcement event that arrived, once "hear" asked for it
//   failed <code> <text>        an operation threw
//   event <main|rpc_adhoc> <path> <text>   "app.settings.ServerReady" on the bus, and the starts of endpoints
//                               ("event_routing.rpc.endpoint.initialized") on the ad-hoc routing
// Commands, fields separated by tabs:
//   read <int32|int64|string|strings|blob> <path>      through ISettings
//   raw <path>
//   write <bool|int32|int64|uint32|uint64|narrow|string|strings|blob|empty> <path> [<value>]
//                               bool/uint32/uint64/narrow/empty through the dispatcher's variant write, the rest
//                               through ISettings; strings are split at "|", blobs are hex
//   delete <path>, enumerate <path>
//   subscribe <path>, subscribe-value <path>, unsubscribe <id>
//   mode <mode>, logging (store access logging on, and log lines of every level), sync (lets both routings finish their asynchronous
//   handlers), announce (the endpoint announces its start again), exit
//   watching <path>             which of the module's notification lists covers the path
//   hear <event>                write a line for each announcement event of that name
//   resend <mask> <endpoint>    this endpoint resends the matching requests to that endpoint (answers resending)
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/empty_logger.h"
#include "base/log/logger.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "framework/settings/src/property/settings_module.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "platform/processes/processes.h"
#include "routing/client/client.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/rpc_module.h"
#include "settings/config/settings_config.h"
#include "settings/product/product_plugin_load.h"
#include "settings/values/value_text.h"
#include "tests/support/peer_lines.h"

namespace {

using plx::settings::PropertyPath;
namespace settings = plx::settings;
namespace lite = plx::settings_lite;
namespace rpc = plx::event_routing::rpc;

using plx::testing::one_line;
using plx::testing::say;

std::atomic<bool> g_every_log{false};  // set with store access logging: every level

std::string utf8(const std::wstring& text) { return plx::strings::ToUtf8(text); }
std::wstring wide(const std::string& text) { return plx::strings::FromUtf8(text.data(), text.size()); }

// --- The log module of the peer: log calls become lines ---
class printing_logger final : public plx::log::logging_base::empty_logger {
 public:
  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  void LogExceptionW(int level, const plx::log::LogSite& site, const std::exception& e, const wchar_t* text,
                     std::size_t length) override {
    print(level, site, utf8(std::wstring(text, length)), e.what());
  }
  void LogException(int level, const plx::log::LogSite& site, const std::exception& e, const char* text,
                    std::size_t length) override {
    print(level, site, std::string(text, length), e.what());
  }
  void LogW(int level, const plx::log::LogSite& site, const wchar_t* text, std::size_t length) override {
    print(level, site, utf8(std::wstring(text, length)), nullptr);
  }
  void Log(int level, const plx::log::LogSite& site, const char* text, std::size_t length) override {
    print(level, site, std::string(text, length), nullptr);
  }
  // Debug lines cost their formatting on every call: only asked for together with store access logging.
  bool IsEnabled(int level) const override { return level >= plx::log::level::notice || g_every_log.load(); }

 private:
  static void print(int level, const plx::log::LogSite& site, const std::string& text, const char* exception) {
    if (level < plx::log::level::notice && !g_every_log.load()) return;
    std::string line = "log\t" + std::to_string(level) + "\t" + std::string(site.component) + "\t" + one_line(text);
    if (exception) line += "\t" + one_line(exception);
    say(line);
  }
};


// --- Values in and out ---
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream split(line);
  for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
  return fields;
}

lite::WStringList list_of(const std::string& text) {
  lite::WStringList list;
  std::istringstream split(text);
  for (std::string item; std::getline(split, item, '|');) list.push_back(wide(item));
  return list;
}

lite::Blob blob_of(const std::string& hex) { return plx::testing::bytes_of_hex(hex); }

std::string text_of(std::int32_t value) { return std::to_string(value); }
std::string text_of(std::int64_t value) { return std::to_string(value); }
std::string text_of(const std::wstring& value) { return utf8(value); }
std::string text_of(const lite::WStringList& value) {
  std::string joined;
  for (std::size_t i = 0; i < value.size(); ++i) joined += (i ? "|" : "") + utf8(value[i]);
  return joined;
}
std::string text_of(const lite::Blob& value) { return plx::testing::hex_of(value); }

void reporting(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
  } catch (const std::exception& e) {
    say("failed\t-1\t" + one_line(e.what()));
  }
}

template <class T>
void read(settings::SettingsModule& module, const PropertyPath& path) {
  T value{};
  std::int32_t code = 0;
  if constexpr (std::is_same_v<T, std::int32_t>) code = module.GetPropertyOrDefaultInt32(path, &value);
  else if constexpr (std::is_same_v<T, std::int64_t>) code = module.GetPropertyOrDefaultInt64(path, &value);
  else if constexpr (std::is_same_v<T, std::wstring>) code = module.GetPropertyOrDefaultString(path, &value);
  else if constexpr (std::is_same_v<T, lite::WStringList>) code = module.GetPropertyOrDefaultStringVector(path, &value);
  else code = module.GetPropertyOrDefaultBlob(path, &value);
  say("read\t" + std::to_string(code) + "\t" + (code == 0 ? one_line(text_of(value)) : "-"));
}

void write(settings::SettingsModule& module, const std::string& kind, const PropertyPath& path,
           const std::string& text) {
  std::int32_t code = 0;
  if (kind == "int32") code = module.SetPropertyInt32(path, std::stoi(text));
  else if (kind == "int64") code = module.SetPropertyInt64(path, std::stoll(text));
  else if (kind == "string") code = module.SetPropertyString(path, wide(text));
  else if (kind == "strings") code = module.SetPropertyStringVector(path, list_of(text));
  else if (kind == "blob") code = module.SetPropertyBlob(path, blob_of(text));
  else if (kind == "bool") code = module.Dispatcher().WriteProperty(path, text == "true");
  else if (kind == "uint32") code = module.Dispatcher().WriteProperty(path, lite::Value(static_cast<std::uint32_t>(std::stoul(text))));
  else if (kind == "uint64") code = module.Dispatcher().WriteProperty(path, lite::Value(static_cast<std::uint64_t>(std::stoull(text))));
  else if (kind == "narrow") code = module.Dispatcher().WriteProperty(path, lite::Value(text));
  else if (kind == "empty") code = module.Dispatcher().WriteProperty(path, lite::Value());
  else throw std::invalid_argument("unknown kind " + kind);
  say("written\t" + std::to_string(code));
}

plx::event_routing::cookie_ptr print_events(const std::string& routing, const std::string& path) {
  const auto bus = routing == "main" ? plx::event_routing::GetEventRouting()
                                     : plx::event_routing::GetEventRoutingFor(routing);
  return bus->RegisterEventHandler(
      nullptr, path, nullptr,
      [routing](const std::string& event, const plx::event_routing::const_data_ptr& data,
                const plx::event_routing::routing_parameters&) {
        std::wstring buffer;
        const std::wstring* text = plx::event_routing::DataToWideString(data, buffer);
        say("event\t" + routing + "\t" + event + "\t" + (text ? one_line(utf8(*text)) : "-"));
      },
      "settings peer");
}

rpc::trust_predicate trust_rule(const std::string& rule) {
  if (rule == "all") return [](std::uint32_t) { return true; };
  std::set<std::uint32_t> trusted;
  std::istringstream list(rule);
  for (std::string id; std::getline(list, id, ',');) trusted.insert(static_cast<std::uint32_t>(std::stoul(id)));
  return [trusted](std::uint32_t pid) { return trusted.count(pid) != 0; };
}

}  // namespace

std::shared_ptr<plx::log::detail::ILogModule> plx::log::detail::AcquireLogModule() {
  return plx::mi::ModuleWrapper<plx::log::testing::logger_module<printing_logger>, ILogModule,
                                plx::log::testing::recording_log_config>::Acquire();
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"--product-plugin") {
    settings::RegisterProductSettingsPlugin(&plx::projects::settings_av::ProductPluginLoad,
                                            &plx::projects::settings_av::ProductPluginUnload);
    --argc;
    ++argv;
  }
  bool into_service = false;
  if (argc > 1 && std::wstring(argv[1]) == L"--into-service") {
    into_service = true;
    --argc;
    ++argv;
  }
  if (argc < 5) return 2;
  const std::uint32_t mode = static_cast<std::uint32_t>(std::wcstoul(argv[1], nullptr, 10));
  const std::wstring folder = argv[2];
  const rpc::endpoint_descr primary{argv[3], rpc::endpoint_kind_global, {}};
  const rpc::trust_predicate trust = trust_rule(utf8(argv[4]));
  const std::wstring server_name = argc > 5 ? argv[5] : L"";

  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\Defs").c_str(), nullptr);
  settings::Config config;
  config.dataFolder = folder;
  config.definitionsFolder = folder + L"\\Defs";
  config.mode = mode;
  config.rpcMarshalingIntoService = into_service;

  const auto ready_events = print_events("main", "app.settings.ServerReady");
  const auto started_endpoints = print_events(rpc::impl::k_ad_hoc_routing, "event_routing.rpc.endpoint.initialized");
  std::unique_ptr<settings::SettingsModule> module;
  std::shared_ptr<rpc::IModule> transport;
  std::shared_ptr<rpc::IRpcEndpoint> endpoint;
  try {
    module = std::make_unique<settings::SettingsModule>(config);
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize(primary, rpc::RpcEndpointFlags::none, 0, trust, nullptr);
    endpoint = transport->GetPrimaryEndpoint();
    if (!server_name.empty()) {
      // What the hosts will set up: the client's requests and announcements go to the server, and the
      // server's change events come back (asked again by the endpoint when the server starts again).
      const rpc::endpoint_descr server{server_name, rpc::endpoint_kind_global, {}};
      const rpc::target_sessions any_session = [](rpc::notification_type, const std::string&,
                                                  const plx::event_routing::routing_parameters&) {
        return std::vector<std::uint32_t>{0};
      };
      endpoint->ResendTo("app.settings.*", server, any_session);
      endpoint->AskToResendEventsToMe("app.settings.*", server);
    }
    endpoint->BroadcastEndPointInitializedEvent();
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  std::map<int, settings::PropertyChangedConnection> subscriptions;
  std::vector<plx::event_routing::cookie_ptr> hearing;
  int next_id = 0;
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.empty()) continue;
    const std::string& command = f[0];
    const auto path = [&](std::size_t at) { return PropertyPath(wide(at < f.size() ? f[at] : "")); };
    if (command == "exit") break;
    reporting([&] {
      if (command == "read" && f.size() == 3) {
        const std::string& kind = f[1];
        if (kind == "int32") read<std::int32_t>(*module, path(2));
        else if (kind == "int64") read<std::int64_t>(*module, path(2));
        else if (kind == "string") read<std::wstring>(*module, path(2));
        else if (kind == "strings") read<lite::WStringList>(*module, path(2));
        else read<lite::Blob>(*module, path(2));
      } else if (command == "raw" && f.size() == 2) {
        std::optional<lite::Value> value;
        const std::int32_t code = module->StoreServer().ReadValue(path(1), value);
        say("raw\t" + std::to_string(code) + "\t" + (value ? one_line(utf8(lite::VariantText(*value))) : "-"));
      } else if (command == "write" && f.size() >= 3) {
        write(*module, f[1], path(2), f.size() > 3 ? f[3] : "");
      } else if (command == "delete" && f.size() == 2) {
        say("deleted\t" + std::to_string(module->DeleteProperty(path(1))));
      } else if (command == "enumerate" && f.size() == 2) {
        std::vector<PropertyPath> found;
        std::string line_out = "enumerated\t" + std::to_string(module->EnumerateProperties(path(1), &found));
        for (const PropertyPath& p : found) line_out += "\t" + one_line(utf8(p.Text()));
        say(line_out);
      } else if ((command == "subscribe" || command == "subscribe-value") && f.size() == 2) {
        const int id = ++next_id;
        if (command == "subscribe") {
          subscriptions[id] = module->RegisterPropertyChanged(path(1), [id](const std::wstring& changed) {
            say("changed\t" + std::to_string(id) + "\t" + one_line(utf8(changed)));
          });
        } else {
          subscriptions[id] = module->RegisterPropertyChanged2(
              path(1), [id](const PropertyPath& changed, const lite::Value& value) {
                say("changed-value\t" + std::to_string(id) + "\t" + one_line(utf8(changed.Text())) + "\t" +
                    one_line(utf8(lite::VariantText(value))));
              });
        }
        say("subscribed\t" + std::to_string(id));
      } else if (command == "unsubscribe" && f.size() == 2) {
        subscriptions.erase(std::stoi(f[1]));
        say("unsubscribed");
      } else if (command == "resend" && f.size() == 3) {
        // What a client's program sets up for requests that another process answers.
        endpoint->ResendRequestsTo(f[1], {wide(f[2]), rpc::endpoint_kind_global, {}},
                                   [](rpc::notification_type, const std::string&,
                                      const plx::event_routing::routing_parameters&) {
                                     return std::vector<std::uint32_t>{0};
                                   });
        say("resending");
      } else if (command == "mode" && f.size() == 2) {
        module->SetIntegrationMode(static_cast<std::uint32_t>(std::stoul(f[1])));
        say("mode\t" + f[1]);
      } else if (command == "logging") {
        module->SetStoreAccessLogging(true);
        g_every_log.store(true);
        say("logging");
      } else if (command == "sync") {
        plx::event_routing::GetEventRouting()->WaitForAsyncHandlers();
        plx::event_routing::GetEventRoutingFor(rpc::impl::k_ad_hoc_routing)->WaitForAsyncHandlers();
        say("synced");
      } else if (command == "hear" && f.size() == 2) {
        // An announcement of change notifications this process receives, with the number of its paths.
        plx::settings::EnsureEventPayloadRegistered<plx::settings::AnnounceTuple>();
        hearing.push_back(plx::event_routing::RegisterEventHandler(
            f[1],
            [](const std::string& event, const plx::event_routing::const_data_ptr& data,
               const plx::event_routing::routing_parameters&) {
              const auto paths = plx::settings::ReadEventPayload<plx::settings::AnnounceTuple>(data);
              say("heard\t" + event + "\t" + (paths ? std::to_string(std::get<0>(*paths).size()) : "-"));
            },
            "settings peer: announcements heard"));
        say("hearing");
      } else if (command == "watching" && f.size() == 2) {
        say("watching\t" + std::to_string(module->Notification().Wish(path(1))));
      } else if (command == "announce") {
        endpoint->BroadcastEndPointInitializedEvent();
        say("announced");
      } else {
        say("failed\t87\tunknown command " + one_line(line));
      }
    });
  }
  subscriptions.clear();
  hearing.clear();
  endpoint.reset();
  transport->Close(0);
  module.reset();
  return 0;
}
