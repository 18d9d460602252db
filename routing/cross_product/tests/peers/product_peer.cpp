// Another product of the cross-product tests: opens its public endpoint through the cross-product module under
// its product id and reports on standard output, one tab-separated line each, what reaches it.
//   product_peer <product id> <products key> [trust:none] [answer:<path>]... [hold:<path>]... [default-key]
// The products key lies under HKEY_LOCAL_MACHINE; "default-key" leaves the module's own default (this program
// carries the identity of a Dorad product). "trust:none" makes the public endpoint trust nobody;
// "answer:<path>" answers requests of that path with this product's id (other "public.*" requests are not
// handled here and go on to the other products). The drifton handler of "public.d" appends "+<product id>"
// to the text of its output (its input's text when the output is empty). "hold:<path>" answers as "answer:"
// does, but only once the named event "xp-hold-<product id>" is set: the call hangs until the test releases it.
// Lines written:
//   ready <pid>                 the public endpoint is open
//   error <code> <text>         it is not (the program ends with 1)
//   event main <path> <type> <text> <name>=<number>|<text>...   an event below "public." reached this bus
//   products <id,id,...>, raised, sent, answered <0|1> <text>, drifted <text>, handled <count>, synced
// Commands on standard input, one a line (a text "-" is no data):
//   products                         the ids of the current senders
//   raise <path> <text>              an event of string data on this bus
//   request-all <path> <text>        the module's request to every product
//   request <id> <path> <text>       its request to one product, not raising when unhandled
//   event <id> <path> <text>         its event to one product
//   drifton <id> <path> <text>       its drifton to one product
//   handled                          how many requests this product's "answer:" handlers answered
//   sync, exit
#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "routing/client/client.h"
#include "routing/cross_product/cross_product.h"
#include "routing/rpc/rpc_module.h"

namespace {

using namespace plx::event_routing;

std::mutex g_output;

void say(const std::string& line) {
  const std::lock_guard<std::mutex> guard(g_output);
  std::cout << line << '\n' << std::flush;
}

std::string text_of(const const_data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? plx::strings::ToUtf8(*text) : "-";
}

data_ptr data_of(const std::string& text) { return text == "-" ? nullptr : MakeStringData(text); }

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream split(text);
  for (std::string word; split >> word;) found.push_back(word);
  return found;
}

std::wstring wide(const std::string& text) { return plx::strings::FromUtf8(text.data(), text.size()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring id = argv[1];
  const std::string name = plx::strings::ToUtf8(id);
  bool trust_all = true;
  bool default_key = false;
  std::vector<std::string> answered;
  std::vector<std::string> held;
  for (int i = 3; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option == L"trust:none") trust_all = false;
    else if (option == L"default-key") default_key = true;
    else if (option.rfind(L"answer:", 0) == 0) answered.push_back(plx::strings::ToUtf8(option.substr(7)));
    else if (option.rfind(L"hold:", 0) == 0) held.push_back(plx::strings::ToUtf8(option.substr(5)));
    else return 2;
  }

  const cookie_ptr events = RegisterEventHandler(
      "public.*", [](const std::string& path, const const_data_ptr& data, const routing_parameters& parameters) {
        std::string line = "event\tmain\t" + path + "\t" + (data ? data->GetData().GetTypeName() : "") + "\t" +
                           text_of(data);
        for (const auto& [key, value] : parameters) {
          line += "\t" + key + "=" + std::to_string(value.numValue) + "|" + value.textValue;
        }
        say(line);
      });
  std::vector<cookie_ptr> handlers;
  std::atomic<int> handled_here{0};
  for (const std::string& path : answered) {
    handlers.push_back(RegisterRequestHandler(
        path, [name, &handled_here](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                                    const routing_parameters&) {
          ++handled_here;
          output = MakeStringData(name);
          return true;
        }));
  }
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (L"xp-hold-" + id).c_str());
  for (const std::string& path : held) {
    handlers.push_back(RegisterRequestHandler(
        path, [name, release, &handled_here](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                                             const routing_parameters&) {
          WaitForSingleObject(release, INFINITE);
          ++handled_here;
          output = MakeStringData(name);
          return true;
        }));
  }
  handlers.push_back(RegisterDriftonHandler(
      "public.d", [name](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                         const routing_parameters&) {
        const std::string before = output ? text_of(output) : text_of(input);
        output = MakeStringData(before + "+" + name);
      }));

  const auto trust = [trust_all](std::uint32_t) { return trust_all; };
  std::shared_ptr<plx::cross_product::ICrossProduct> products;
  try {
    rpc::RpcModuleInterface().Acquire()->Initialize({id + L"-primary", rpc::endpoint_kind_global, {}},
                                                    rpc::RpcEndpointFlags::none, 0, trust, nullptr);
    products = plx::cross_product::CrossProductInterface().Acquire();
    if (!default_key) products->SetProductsKey(argv[2]);
    products->InitPublicRpc(id, trust);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + e.what());
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));

  const routing_parameters quiet{{"supress_not_processed_exception", {1, ""}}};
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string& command = w[0];
    if (command == "exit") break;
    if (command == "sync") {
      GetEventRouting()->WaitForAsyncHandlers();
      say("synced");
    } else if (command == "handled") {
      say("handled\t" + std::to_string(handled_here.load()));
    } else if (command == "products") {
      std::string list;
      for (const std::wstring& product : products->GetProducts()) {
        list += (list.empty() ? "" : ",") + plx::strings::ToUtf8(product);
      }
      say("products\t" + list);
    } else if (command == "raise" && w.size() == 3) {
      Broadcast(w[1], data_of(w[2]), {});
      say("raised");
    } else if ((command == "request-all" && w.size() == 3) || (command == "request" && w.size() == 4)) {
      data_ptr output;
      data_ptr error;
      const bool all = command == "request-all";
      const std::string& path = all ? w[1] : w[2];
      const bool handled = all ? products->SendRequestToAll(path, data_of(w[2]), output, error, {})
                               : products->SendRequestTo(wide(w[1]), path, data_of(w[3]), output, error, quiet);
      say(std::string("answered\t") + (handled ? "1" : "0") + "\t" + text_of(output));
    } else if (command == "event" && w.size() == 4) {
      products->SendEventTo(wide(w[1]), w[2], data_of(w[3]), {});
      say("sent");
    } else if (command == "drifton" && w.size() == 4) {
      data_ptr output;
      data_ptr error;
      products->SendDriftonTo(wide(w[1]), w[2], data_of(w[3]), output, error, {});
      say("drifted\t" + text_of(output));
    } else {
      say("unknown\t" + command);
    }
  }
  products->ClosePublicRpc();
  CloseHandle(release);
  return 0;
}
