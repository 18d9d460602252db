// The installed product's user interface as a process of the machine, for the tests of the setup's requests
// to it: the UI instance's endpoint (per session) on the event-routing RPC transport with a scripted answer
// to "app.vaz.GetVAZState", "app.windowManager.ShowMainWindow" and "app.setup.RunPostSurvey", and on request
// the product's own top-level window (class "CefHeaderWindow"), driven by commands on standard input.
//   product_ui_peer <endpoint name> <answer>
// <answer> is the JSON text answered (any JSON) or "refuse" (the request is not handled).
// Lines written (fields separated by tabs):
//   ready <pid>               the endpoint runs
//   error <code> <text>       it does not (the program ends with 1)
//   asked <input JSON>        a state request came (answered or refused as set)
//   shown <input JSON>        a main-window request came (handled unless "show refuse" was set)
//   surveyed <input JSON>     a post-survey request came (answered with the survey answer, or refused)
//   window <handle>           the product's window shows (its handle as a number)
//   answer <answer>, survey <answer>, exit
// Commands, one a line:
//   answer <answer>           the answer from now on
//   show <accept|refuse>      whether main-window requests are handled from now on ("show <word>" written)
//   survey <answer>           the post-survey answer from now on (JSON or "refuse", the start's)
//   survey_hold <on|off>      whether post-survey requests wait before answering until "survey_hold off"
//                             ("survey_hold <word>" written)
//   window                    shows the product's window (once)
//   exit
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
using plx::testing::compact;
using plx::testing::json_holder;
using plx::testing::one_line;
using plx::testing::parse;
using plx::testing::say;

std::mutex g_answer_lock;
std::string g_answer;
std::atomic<bool> g_show_accepted{true};
std::string g_survey_answer = "refuse";  // guarded by g_answer_lock
bool g_survey_held = false;              // guarded by g_answer_lock
std::condition_variable g_survey_released;
constexpr wchar_t kProductWindowClass[] = L"CefHeaderWindow";

std::string input_text(const routing::const_data_ptr& data) {
  if (const Json::Value* json = data ? plx::serialization::impl::AccessJsonData(data) : nullptr) {
    return one_line(compact(*json));
  }
  return "-";
}

bool answer_state(const std::string&, const routing::const_data_ptr& input, routing::data_ptr& output,
                  routing::data_ptr&, const routing::routing_parameters&) {
  say("asked\t" + input_text(input));
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(g_answer_lock);
    answer = g_answer;
  }
  Json::Value value;
  if (answer == "refuse" || !parse(answer, &value)) return false;
  output = json_holder(value);
  return true;
}

bool show_main_window(const std::string&, const routing::const_data_ptr& input, routing::data_ptr& output,
                      routing::data_ptr&, const routing::routing_parameters&) {
  say("shown\t" + input_text(input));
  if (!g_show_accepted.load()) return false;
  output = json_holder(Json::Value(true));
  return true;
}

bool run_post_survey(const std::string&, const routing::const_data_ptr& input, routing::data_ptr& output,
                     routing::data_ptr&, const routing::routing_parameters&) {
  say("surveyed\t" + input_text(input));
  std::string answer;
  {
    std::unique_lock<std::mutex> guard(g_answer_lock);
    g_survey_released.wait(guard, [] { return !g_survey_held; });
    answer = g_survey_answer;
  }
  Json::Value value;
  if (answer == "refuse" || !parse(answer, &value)) return false;
  output = json_holder(value);
  return true;
}

// The product's window on a thread of its own, pumping its messages until `stop` is set.
class product_window {
 public:
  ~product_window() {
    if (!thread_.joinable()) return;
    SetEvent(stop_);
    thread_.join();
    CloseHandle(stop_);
  }
  void show() {
    if (thread_.joinable()) {
      say("window\t" + std::to_string(reinterpret_cast<std::uintptr_t>(handle_.load())));
      return;
    }
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { run(); });
  }

 private:
  void run() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = kProductWindowClass;
    RegisterClassW(&window_class);
    const HWND window = CreateWindowExW(0, kProductWindowClass, L"Dorad", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                        nullptr, nullptr, nullptr);
    if (!window) {
      say("error\t" + std::to_string(GetLastError()) + "\tthe window cannot be created");
      return;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    handle_ = window;
    say("window\t" + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    for (;;) {
      const DWORD woke = MsgWaitForMultipleObjects(1, &stop_, FALSE, INFINITE, QS_ALLINPUT);
      if (woke != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    DestroyWindow(window);
  }

  HANDLE stop_ = nullptr;
  std::atomic<HWND> handle_{nullptr};
  std::thread thread_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const rpc::endpoint_descr own{argv[1], rpc::endpoint_kind_per_session, {}};
  g_answer = plx::strings::ToUtf8(argv[2]);
  plx::serialization::EnsureJsonDataTypeRegistered();

  std::shared_ptr<rpc::IModule> transport;
  std::vector<routing::cookie_ptr> kept;
  try {
    kept.push_back(routing::RegisterRequestHandler("app.vaz.GetVAZState", answer_state, "product UI peer"));
    kept.push_back(
        routing::RegisterRequestHandler("app.windowManager.ShowMainWindow", show_main_window, "product UI peer"));
    kept.push_back(routing::RegisterRequestHandler("app.setup.RunPostSurvey", run_post_survey, "product UI peer"));
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize(own, rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; }, nullptr);
  } catch (const plx::exceptions::detail::base& e) {
    say("error\t" + std::to_string(e.code()) + "\t" + one_line(e.what()));
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));
  product_window window;

  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t tab = line.find_first_of("\t ");
    const std::string command = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (command == "exit") break;
    if (command == "answer") {
      std::lock_guard<std::mutex> guard(g_answer_lock);
      g_answer = rest;
      say("answer\t" + one_line(rest));
    } else if (command == "survey") {
      std::lock_guard<std::mutex> guard(g_answer_lock);
      g_survey_answer = rest;
      say("survey\t" + one_line(rest));
    } else if (command == "survey_hold" && (rest == "on" || rest == "off")) {
      {
        std::lock_guard<std::mutex> guard(g_answer_lock);
        g_survey_held = rest == "on";
      }
      g_survey_released.notify_all();
      say("survey_hold\t" + rest);
    } else if (command == "window") {
      window.show();
    } else if (command == "show" && (rest == "accept" || rest == "refuse")) {
      g_show_accepted = rest == "accept";
      say("show\t" + rest);
    } else {
      say("error\t87\tunknown command " + one_line(line));
    }
  }
  {
    std::lock_guard<std::mutex> guard(g_answer_lock);
    g_survey_held = false;
  }
  g_survey_released.notify_all();
  kept.clear();
  transport->Close(0);
  say("exit");
  return 0;
}
