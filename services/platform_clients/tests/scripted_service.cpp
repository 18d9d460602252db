#include "services/platform_clients/tests/scripted_service.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "services/platform_clients/service_interfaces.h"

namespace pxp::testing {

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

struct answer {
  long status = 0;
  std::string value;
  bool hold = false;
};

struct state {
  std::mutex lock;
  std::map<std::string, std::deque<answer>> script;
  std::string record_file;
  std::vector<PRPC_ASYNC_STATE> held;
  bool registered = false;
};

state& self() {
  static state* s = new state;  // outlives the runtime's threads at exit
  return *s;
}

answer parse_answer(const std::string& text) {
  answer a;
  if (text == "hold") {
    a.hold = true;
    return a;
  }
  const auto colon = text.find(':');
  a.status = std::strtol(text.substr(0, colon).c_str(), nullptr, 10);
  if (colon != std::string::npos) a.value = text.substr(colon + 1);
  return a;
}

// Records the call and takes its answer.
answer take(const std::string& name, const std::string& arguments = {}) {
  state& s = self();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::string line = arguments.empty() ? name : name + "(" + arguments + ")";
  if (!s.record_file.empty()) std::ofstream(s.record_file, std::ios::app) << line << "\n" << std::flush;
  auto& answers = s.script[name];
  if (answers.empty()) return {};
  answer a = answers.front();
  if (answers.size() > 1) answers.pop_front();
  return a;
}

struct freed {
  void operator()(char* p) const { std::free(p); }
};

// The string arguments of a call, quoted and comma-separated.
std::string read_strings(wire_reader& in, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<char, freed> value(in.get_string());
    if (i) out += ",";
    out += value ? "\"" + std::string(value.get()) + "\"" : "null";
  }
  return out;
}

void reply(PRPC_MESSAGE m, long status, void (*outputs)(wire_writer&, const answer&) = nullptr,
           const answer& a = {}) {
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(status));
  if (outputs) outputs(out, a);
  plx::platform::rpc::reply(m, std::move(out));
}

void number_out(wire_writer& out, const answer& a) {
  out.put_i32(static_cast<std::int32_t>(std::strtol(a.value.c_str(), nullptr, 10)));
}
void bytes_out(wire_writer& out, const answer& a) {
  out.put_bytes(a.value.data(), static_cast<std::uint32_t>(a.value.size()));
}

// Procedures whose only input is strings (or nothing) and whose only output is the result and optionally a
// number or bytes.
template <int Strings>
void simple(PRPC_MESSAGE m, const char* name, void (*outputs)(wire_writer&, const answer&)) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const std::string arguments = read_strings(in, Strings);
  in.finish();
  const answer a = take(name, arguments);
  reply(m, a.status, outputs, a);
}

int g_context_value = 0;

void open_subscription(PRPC_MESSAGE m, const char* name) {
  plx::platform::rpc::arguments(m).finish();
  const answer a = take(name);
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(a.status));
  out.put_context(a.status == 0 ? plx::platform::rpc::new_context(m, &g_context_value, nullptr)
                                : plx::platform::rpc::context_wire{});
  plx::platform::rpc::reply(m, std::move(out));
}

void close_subscription(PRPC_MESSAGE m, const char* name) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const plx::platform::rpc::context_wire handle = in.get_context();
  in.finish();
  plx::platform::rpc::context_value(m, handle);
  plx::platform::rpc::close_context(m, handle);
  const answer a = take(name);
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(a.status));
  out.put_context({});
  plx::platform::rpc::reply(m, std::move(out));
}

// Completes an asynchronous call with the answer's status at once, or holds it.
void answer_async(PRPC_ASYNC_STATE call, const answer& a) {
  if (a.hold) {
    std::lock_guard<std::mutex> guard(self().lock);
    self().held.push_back(call);
    return;
  }
  long result = a.status;
  RpcAsyncCompleteCall(call, &result);
}

// A waiting procedure: answered at once, or held.
void wait(PRPC_MESSAGE m, const char* name, void (*outputs)(wire_writer&, const answer&)) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const plx::platform::rpc::context_wire handle = in.get_context();
  const std::int32_t limit = in.get_i32();
  in.finish();
  plx::platform::rpc::context_value(m, handle);
  const answer a = take(name, std::to_string(limit));
  answer_async(plx::platform::rpc::begin_async_reply(m, [a, outputs](wire_writer& out) { outputs(out, a); }), a);
}

void discover(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const std::int32_t limit = in.get_i32();
  const std::string text = read_strings(in, 1);
  in.finish();
  const answer a = take("Vtu_DiscoverProducts", std::to_string(limit) + "," + text);
  answer_async(plx::platform::rpc::begin_async_reply(m, nullptr), a);
}

void upload(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const std::int32_t value = in.get_i32();
  in.finish();
  reply(m, take("Kernvit_Upload", std::to_string(value)).status);
}

constexpr RPC_DISPATCH_FUNCTION k_kernvit[] = {
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_State", number_out); },
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_Start", nullptr); },
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_Stop", nullptr); },
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_Reinitialize", nullptr); },
    [](PRPC_MESSAGE m) { open_subscription(m, "Kernvit_OpenSubscription"); },
    [](PRPC_MESSAGE m) { close_subscription(m, "Kernvit_CloseSubscription"); },
    [](PRPC_MESSAGE m) { wait(m, "Kernvit_WaitStatus", number_out); },
    [](PRPC_MESSAGE m) { simple<1>(m, "Kernvitan_QueryProperty", bytes_out); },
    &upload,
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_EnableBITSService", nullptr); },
    [](PRPC_MESSAGE m) { simple<0>(m, "Kernvit_EnableWinUpdService", nullptr); },
};

constexpr RPC_DISPATCH_FUNCTION k_vtu[] = {
    &discover,
    [](PRPC_MESSAGE m) { simple<0>(m, "Vtu_QueryProductIds", bytes_out); },
    [](PRPC_MESSAGE m) { simple<2>(m, "Vtu_QueryProductProperty", bytes_out); },
    [](PRPC_MESSAGE m) { simple<1>(m, "Vtu_QueryProductProperties", bytes_out); },
    [](PRPC_MESSAGE m) { simple<0>(m, "Vtu_QueryAllProductProperties", bytes_out); },
    [](PRPC_MESSAGE m) { simple<3>(m, "Vtu_UpdateProductProperty", nullptr); },
    [](PRPC_MESSAGE m) { simple<2>(m, "Vtu_SendProductMessage", nullptr); },
    [](PRPC_MESSAGE m) { simple<2>(m, "Vtu_SendClickstreamEvent", nullptr); },
    [](PRPC_MESSAGE m) { open_subscription(m, "Vtu_OpenSubscription"); },
    [](PRPC_MESSAGE m) { close_subscription(m, "Vtu_CloseSubscription"); },
    [](PRPC_MESSAGE m) { wait(m, "Vtu_WaitChanges", bytes_out); },
};

constexpr RPC_DISPATCH_TABLE k_kernvit_table = {11, k_kernvit, 0};
constexpr RPC_DISPATCH_TABLE k_vtu_table = {11, k_vtu, 0};
int g_manager = 0;

RPC_SERVER_INTERFACE make(const GUID& uuid, const RPC_DISPATCH_TABLE& table) {
  return RPC_SERVER_INTERFACE{sizeof(RPC_SERVER_INTERFACE), {uuid, {1, 0}}, {}, &table, 0, nullptr, &g_manager,
                              nullptr, 0};
}
RPC_SERVER_INTERFACE g_kernvit_server = make(rpc::wire::k_kernvit_uuid, k_kernvit_table);
RPC_SERVER_INTERFACE g_vtu_server = make(rpc::wire::k_vtu_uuid, k_vtu_table);

}  // namespace

scripted_service& scripted_service::instance() {
  static scripted_service service;
  return service;
}

void scripted_service::script(const std::string& entry) {
  const auto equals = entry.find('=');
  std::deque<answer> answers;
  std::string rest = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
  for (std::size_t at = 0; !rest.empty() && at <= rest.size();) {
    const auto comma = rest.find(',', at);
    answers.push_back(parse_answer(rest.substr(at, comma - at)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::lock_guard<std::mutex> guard(self().lock);
  self().script[entry.substr(0, equals)] = std::move(answers);
}

void scripted_service::record_to(const std::string& path) {
  std::lock_guard<std::mutex> guard(self().lock);
  self().record_file = path;
}

RPC_STATUS scripted_service::serve(const std::wstring& endpoint) {
  RPC_STATUS status = RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10,
                                             const_cast<wchar_t*>(endpoint.c_str()), nullptr);
  if (status != RPC_S_OK) return status;
  {
    std::lock_guard<std::mutex> guard(self().lock);
    if (!self().registered) {
      for (RPC_SERVER_INTERFACE* spec : {&g_kernvit_server, &g_vtu_server}) {
        status = RpcServerRegisterIf2(spec, nullptr, nullptr, RPC_IF_AUTOLISTEN, 1234, 0xFFFFFFFF, nullptr);
        if (status != RPC_S_OK) return status;
      }
      self().registered = true;
    }
  }
  RPC_WSTR text = nullptr;
  status = RpcStringBindingComposeW(nullptr, const_cast<wchar_t*>(L"ncalrpc"), nullptr,
                                    const_cast<wchar_t*>(endpoint.c_str()), nullptr, &text);
  if (status != RPC_S_OK) return status;
  RPC_BINDING_VECTOR bindings{1, {nullptr}};
  status = RpcBindingFromStringBindingW(text, &bindings.BindingH[0]);
  RpcStringFreeW(&text);
  if (status != RPC_S_OK) return status;
  for (RPC_SERVER_INTERFACE* spec : {&g_kernvit_server, &g_vtu_server}) {
    if (status == RPC_S_OK) status = RpcEpRegisterW(spec, &bindings, nullptr, nullptr);
  }
  RpcBindingFree(&bindings.BindingH[0]);
  return status;
}

void scripted_service::reset() {
  std::vector<PRPC_ASYNC_STATE> held;
  {
    std::lock_guard<std::mutex> guard(self().lock);
    held.swap(self().held);
    self().script.clear();
    self().record_file.clear();
  }
  for (PRPC_ASYNC_STATE call : held) {
    long result = RPC_S_CALL_FAILED;
    RpcAsyncCompleteCall(call, &result);
  }
}

}  // namespace pxp::testing
