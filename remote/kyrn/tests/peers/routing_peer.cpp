// The other process of the event-routing adapter's tests: the adapter on a module with its primary endpoint
// on the RPC transport, driven by tab-separated commands on standard input; each line it writes is flushed.
//   routing_peer <primary endpoint name> <the test's endpoint name> <handler>...
// Handlers (each registered through the adapter on its path; what they receive is printed):
//   bin-echo:<path>  bin-throw:<path>:<code>:<text>  json-echo:<path>  json-throw:<path>:<code>:<text>
//   drifton-echo:<path>  async-echo:<path>  async-silent:<path> (never answers)
//   whoami:<path>    a JSON request handler that impersonates the sender and answers the thread token's user
// Messages of paths below "kyrn.test." go to the test's endpoint; ad-hoc events of "kyrn.*" are printed.
// Lines written:
//   ready <pid>
//   received <kind> <path> <data as compact JSON or hex> <names of the routing parameters joined by ",">
//   event rpc_adhoc <path> <JSON>
//   answer <JSON or hex>, failed <code> <text>
// Commands: json <path> <JSON>, bin <path> <hex>, async <path> <JSON>, adhoc <path> <JSON> (an ad-hoc event to
// every endpoint registered for them; answers "sent"), exit
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "remote/kyrn/adapters/event_routing_impl.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/tests/peers/peer_transport.h"
#include "tasks/cancel/this_task.h"
#include "tests/support/peer_lines.h"

namespace {

namespace adapters = plx::adapters;
namespace rpc = plx::event_routing::rpc;

using plx::testing::one_line;
using plx::testing::say;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

using plx::testing::bytes_of_hex;
using plx::testing::hex_of;

std::string compact(const Json::Value& value) {
  std::string text = plx::lumic::ToJsonText(value, true);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

std::string names_of(const adapters::RoutingParameters& parameters) {
  std::string names;
  for (const auto& [name, value] : parameters) names += (names.empty() ? "" : ",") + name;
  return names.empty() ? "-" : names;
}

void received(const std::string& kind, const std::string& path, const std::string& data,
              const adapters::RoutingParameters& parameters) {
  say("received\t" + kind + "\t" + path + "\t" + one_line(data) + "\t" + names_of(parameters));
}

// The user SID of the calling thread's token, or "none".
std::string thread_user() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return "none";
  std::uint8_t buffer[256] = {};
  DWORD size = 0;
  std::string text = "unknown";
  if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      text = plx::strings::ToUtf8(sid);
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

std::vector<adapters::Cookie> register_handler(adapters::EventRoutingImpl& adapter, const std::string& spec) {
  const std::vector<std::string> f = split(spec, ':');
  if (f.size() < 2) return {};
  const std::string& kind = f[0];
  const std::string path = f[1];
  const int code = f.size() > 2 ? std::stoi(f[2]) : 0;
  const std::string text = f.size() > 3 ? f[3] : "";
  std::vector<adapters::Cookie> cookies;
  if (kind == "bin-echo" || kind == "bin-throw") {
    const bool throws = kind == "bin-throw";
    cookies.push_back(adapter.AddBinaryRequestHandler(path, [=](const adapters::Bytes& in) {
      received("bin", path, hex_of(in), {});
      if (throws) throw plx::exceptions::error(code, text.c_str());
      return in;
    }));
  } else if (kind == "json-echo" || kind == "json-throw") {
    const bool throws = kind == "json-throw";
    cookies.push_back(adapter.AddJsonRequestHandler(
        path, [=](const Json::Value& in, const adapters::RoutingParameters& parameters) {
          received("json", path, compact(in), parameters);
          if (throws) throw plx::exceptions::error(code, text.c_str());
          return in;
        }));
  } else if (kind == "drifton-echo") {
    cookies.push_back(adapter.AddJsonDriftonHandler(
        path, [=](const Json::Value& in, const adapters::RoutingParameters& parameters) {
          received("drifton", path, compact(in), parameters);
          return in;
        }));
  } else if (kind == "async-echo" || kind == "async-silent") {
    const bool silent = kind == "async-silent";
    cookies.push_back(adapter.AddAsyncJsonRequestHandler(
        path, [=](const Json::Value& in, const adapters::RoutingParameters& parameters) {
          received("async", path, compact(in), parameters);
          if (silent) plx::tasklib::this_task::sleep_for(plx::threading::infinite);
          return in;
        }));
  } else if (kind == "whoami") {
    cookies.push_back(adapter.AddJsonRequestHandler(
        path, [&adapter, path](const Json::Value&, const adapters::RoutingParameters& parameters) {
          const adapters::Cookie as_sender = adapter.ImpersonateSender(parameters);
          return Json::Value(thread_user());
        }));
  }
  return cookies;
}

void reporting(const std::function<std::string()>& operation) {
  try {
    say("answer\t" + one_line(operation()));
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
  } catch (const std::exception& e) {
    say("failed\t-1\t" + one_line(e.what()));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const rpc::endpoint_descr primary{argv[1], rpc::endpoint_kind_global, {}};
  const rpc::endpoint_descr test{argv[2], rpc::endpoint_kind_global, {}};
  adapters::EventRoutingImpl adapter;
  std::vector<adapters::Cookie> cookies;
  for (int i = 3; i < argc; ++i) {
    for (auto& cookie : register_handler(adapter, plx::strings::ToUtf8(argv[i]))) cookies.push_back(cookie);
  }
  cookies.push_back(adapter.AddJsonEventHandler(
      "rpc_adhoc", "kyrn.*", [](const Json::Value& data, const adapters::RoutingParameters&) {
        // The path is not handed to the handler: the data says what it is.
        say("event\trpc_adhoc\t" + one_line(compact(data)));
      }));
  std::shared_ptr<rpc::IModule> transport;
  try {
    transport = plx::kyrn::testing::start_peer_transport(primary);
    transport->GetPrimaryEndpoint()->ResendTo("kyrn.test.*", test, plx::kyrn::testing::session_zero());
  } catch (const plx::exceptions::detail::base& e) {
    say("failed\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> f = split(line, '\t');
    if (f.empty()) continue;
    if (f[0] == "exit") break;
    if (f[0] == "json" && f.size() == 3) {
      reporting([&] { return compact(adapter.SendJsonRequest(f[1], parse(f[2]), {})); });
    } else if (f[0] == "async" && f.size() == 3) {
      reporting([&] { return compact(adapter.SendAsyncJsonRequest(f[1], parse(f[2]), {})); });
    } else if (f[0] == "adhoc" && f.size() == 3) {
      reporting([&] {
        adapter.SendAdHocJsonEvent(f[1], parse(f[2]), {});
        return std::string("sent");
      });
    } else if (f[0] == "bin" && f.size() == 3) {
      reporting([&] {
        adapters::Bytes error;
        const adapters::Bytes answer = adapter.SendBinRequest(f[1], bytes_of_hex(f[2]), error);
        return hex_of(answer) + " " + hex_of(error);
      });
    } else {
      say("failed\t87\tunknown command " + one_line(line));
    }
  }
  adapter.StopAsyncRequestHandlers();
  cookies.clear();
  transport->Close(0);
  return 0;
}
