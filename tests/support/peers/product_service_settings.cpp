// The product service's second role (product_service.h): a server of the product settings interface that the
// settings tests start as a plain process:
//   product_service serve <ready event> [no-context | forget | hold] [endpoint:<name>]
// It runs a settings module of its own in mode 13 (local, server, the product's integration) over the
// product's data folder with the product's plug-in, and serves `PxsmSettingsRpc` on "plxPxsm", or the
// endpoint named (procedures 0, 1 and 18 to 25; 2 to 17 answer RPC_S_PROCNUM_OUT_OF_RANGE) through the
// module's connector for other processes (plain locations, no ini:// path, registry:// only read, 5
// otherwise): a read's status is the module's, 0 for a stored value and 3567 for a default. A text read
// of any other status answers the text "ignored", so that a client that takes it shows. A delete with an
// empty key deletes the section. The three settings requests are served too (product_service_requests.h).
// Switches: "no-context" opens no context handle, "forget" refuses every context handle once opened as
// unknown (RPC_X_SS_CONTEXT_MISMATCH), "hold" never answers procedures 18 to 25. Each context opened releases
// the named semaphore "product_service_opened", each closed "product_service_closed" and each call held
// "product_service_held", when they exist; the ready event is set once it serves. As the installed service it
// serves no settings: an installation's settings would otherwise be read from it.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/rpc/rpc.h"
#include "platform/windows.h"
#include "settings/config/settings_config.h"
#include "settings/product/product_plugin_load.h"
#include "settings/product/service/settings_rpc.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/peers/product_service.h"
#include "tests/support/peers/product_service_requests.h"

// The program's log module: the settings module's lines are kept in memory, never shown.
PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace av = plx::projects::settings_av::rpc;
using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;


enum class behaviour { normal, no_context, forget, hold };
behaviour g_behaviour = behaviour::normal;

constexpr std::int32_t k_stored = 0;
constexpr std::int32_t k_default = 3567;

// The module's connector for callers of other processes; set before the interface is served.
plx::settings::rpc::IPropertyRpcConnector* g_connector = nullptr;

struct freed {
  void operator()(void* p) const { std::free(p); }
};
using owned_text = std::unique_ptr<wchar_t, freed>;

void count(const wchar_t* name) {
  HANDLE semaphore = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, name);
  if (!semaphore) return;
  ReleaseSemaphore(semaphore, 1, nullptr);
  CloseHandle(semaphore);
}

void rundown(void*) {}

// The five leading parameters: the handle (checked), the store type and the three texts.
struct place {
  std::int32_t store = 0;
  owned_text location, section, key;
};

place leading(PRPC_MESSAGE m, wire_reader& in) {
  const plx::platform::rpc::context_wire handle = in.get_context();
  plx::platform::rpc::context_value(m, handle);
  if (g_behaviour == behaviour::forget) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  place p;
  p.store = in.get_i32();
  p.location.reset(in.get_wstring());
  p.section.reset(in.get_wstring());
  p.key.reset(in.get_wstring());
  if (!p.location || !p.section || !p.key) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  return p;
}

void hold_if_asked() {
  if (g_behaviour != behaviour::hold) return;
  count(L"product_service_held");
  WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, nullptr), INFINITE);
}

void answer(PRPC_MESSAGE m, wire_writer&& out) { plx::platform::rpc::reply(m, std::move(out)); }

void open_context(PRPC_MESSAGE m) {
  plx::platform::rpc::arguments(m).finish();
  wire_writer out;
  out.put_u32(0);
  if (g_behaviour == behaviour::no_context) {
    out.put_context({});
  } else {
    static std::atomic<std::uintptr_t> opened{0};
    out.put_context(plx::platform::rpc::new_context(m, reinterpret_cast<void*>(++opened), &rundown));
    count(L"product_service_opened");
  }
  answer(m, std::move(out));
}

void close_context(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const plx::platform::rpc::context_wire handle = in.get_context();
  in.finish();
  plx::platform::rpc::context_value(m, handle);
  plx::platform::rpc::close_context(m, handle);
  count(L"product_service_closed");
  wire_writer out;
  out.put_u32(0);
  out.put_context({});
  answer(m, std::move(out));
}

void get_int32(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  std::int32_t value = in.get_i32();
  in.finish();
  hold_if_asked();
  const std::int32_t status = g_connector->ReadInt32(p.store, p.location.get(), p.section.get(), p.key.get(), &value);
  wire_writer out;
  out.put_u32(0);
  out.put_i32(value);
  out.put_i32(status);
  answer(m, std::move(out));
}

void get_int64(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  std::int64_t value = av::GetInt64(in);
  in.finish();
  hold_if_asked();
  const std::int32_t status = g_connector->ReadInt64(p.store, p.location.get(), p.section.get(), p.key.get(), &value);
  wire_writer out;
  out.put_u32(0);
  av::PutInt64(out, value);
  out.put_i32(status);
  answer(m, std::move(out));
}

// A text read: the module's text with 0 or 3567, "ignored" with any other status.
std::int32_t read_text(const place& p, std::wstring& text) {
  const std::int32_t status = g_connector->ReadString(p.store, p.location.get(), p.section.get(), p.key.get(), &text);
  if (status != k_stored && status != k_default) text = L"ignored";
  return status;
}

// Procedures 20 and 21: the caller's text (then, for 20, its count) in, a text and the status out.
void get_text(PRPC_MESSAGE m, bool counted) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const owned_text given(in.get_wstring());
  if (counted) in.get_u32();
  in.finish();
  hold_if_asked();
  std::wstring text = given ? given.get() : L"";
  const std::int32_t status = read_text(p, text);
  wire_writer out;
  out.put_u32(0);
  out.put_wstring(text.c_str());
  out.put_i32(status);
  answer(m, std::move(out));
}

void get_string_to_buffer(PRPC_MESSAGE m) { get_text(m, true); }
void get_string_with_default(PRPC_MESSAGE m) { get_text(m, false); }

void status_only(PRPC_MESSAGE m, std::int32_t status) {
  wire_writer out;
  out.put_u32(0);
  out.put_i32(status);
  answer(m, std::move(out));
}

void set_int32(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const std::int32_t value = in.get_i32();
  in.finish();
  hold_if_asked();
  status_only(m, g_connector->WriteInt32(p.store, p.location.get(), p.section.get(), p.key.get(), value));
}

void set_int64(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const std::int64_t value = av::GetInt64(in);
  in.finish();
  hold_if_asked();
  const auto bits = static_cast<std::uint64_t>(value);
  status_only(m, g_connector->WriteInt64(p.store, p.location.get(), p.section.get(), p.key.get(),
                                         static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)));
}

void set_string(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const owned_text value(in.get_wstring());
  in.finish();
  if (!value) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  hold_if_asked();
  status_only(m, g_connector->WriteString(p.store, p.location.get(), p.section.get(), p.key.get(), value.get()));
}

void delete_value(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  in.finish();
  hold_if_asked();
  status_only(m, g_connector->Delete(p.store, p.location.get(), p.section.get(), p.key.get()));
}

void not_served(PRPC_MESSAGE) { RpcRaiseException(RPC_S_PROCNUM_OUT_OF_RANGE); }

constexpr RPC_DISPATCH_FUNCTION k_functions[av::k_procedure_count] = {
    &open_context, &close_context, &not_served, &not_served, &not_served, &not_served, &not_served,
    &not_served,   &not_served,    &not_served, &not_served, &not_served, &not_served, &not_served,
    &not_served,   &not_served,    &not_served, &not_served, &get_int32,  &get_int64,  &get_string_to_buffer,
    &get_string_with_default, &set_int32, &set_int64, &set_string, &delete_value};
constexpr RPC_DISPATCH_TABLE k_table = {av::k_procedure_count, k_functions, 0};
RPC_SERVER_INTERFACE g_interface = {sizeof(RPC_SERVER_INTERFACE),
                                    {av::k_settings_rpc_uuid, {av::k_settings_rpc_major, av::k_settings_rpc_minor}},
                                    {av::k_ndr_syntax_uuid, {2, 0}},
                                    &k_table,
                                    0,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    0};

bool serve_settings(const std::wstring& endpoint) {
  return RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), RPC_C_PROTSEQ_MAX_REQS_DEFAULT,
                                const_cast<wchar_t*>(endpoint.c_str()), nullptr) == RPC_S_OK &&
         RpcServerRegisterIf2(&g_interface, nullptr, nullptr, RPC_IF_AUTOLISTEN, RPC_C_LISTEN_MAX_CALLS_DEFAULT,
                              0xFFFFFFFF, nullptr) == RPC_S_OK;
}

int serve_plainly(int argc, wchar_t** argv) {
  std::wstring endpoint = L"plxPxsm";
  for (int i = 3; i < argc; ++i) {
    const std::wstring how = argv[i];
    if (how == L"no-context") g_behaviour = behaviour::no_context;
    else if (how == L"forget") g_behaviour = behaviour::forget;
    else if (how == L"hold") g_behaviour = behaviour::hold;
    else if (how.rfind(L"endpoint:", 0) == 0) endpoint = how.substr(9);
    else if (!how.empty()) return 2;
  }
  const wchar_t* ready = argv[2];
  plx::settings::RegisterProductSettingsPlugin(&plx::projects::settings_av::ProductPluginLoad,
                                               &plx::projects::settings_av::ProductPluginUnload);
  plx::settings::Config config;
  config.dataFolder = ProductDataFolder();
  config.definitionsFolder = ProductDataFolder() + L"\\Defs";
  if (!plx::files::create_directories(config.definitionsFolder)) return 4;
  config.mode = plx::settings::Local | plx::settings::Server | plx::settings::DoradIntegration;
  config.rpcMarshalingIntoService = false;
  config.monitoring = false;
  config.notifications = false;
  static std::unique_ptr<plx::settings::SettingsModule> module;
  try {
    module = std::make_unique<plx::settings::SettingsModule>(config);
  } catch (const std::exception&) {
    return 4;
  }
  g_connector = module->GetPropertyRpcConnector();
  if (!serve_settings(endpoint) || !serve_settings_requests(*g_connector)) return 1;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  if (event) SetEvent(event);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int serve_settings_plainly(int argc, wchar_t** argv) { return serve_plainly(argc, argv); }
