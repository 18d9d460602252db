// The product service's second role (product_service.h): a server of the product settings interface that the
// settings tests start as a plain process:
//   product_service serve <ready event> [no-context | forget | hold] [endpoint:<name>]
// It serves `PxsmSettingsRpc` on "plxPxsm", or the endpoint named (procedures 0, 1 and 18 to 25; 2 to 17 answer
// RPC_S_PROCNUM_OUT_OF_RANGE) over a store of its own in memory: a read of a stored value answers it with
// status 0, of a missing one the caller's default with status 3567, except below the location "absent",
// where a text read answers status 2 and the text "ignored"; a delete with an empty key deletes the section.
// Switches: "no-context" opens no context handle,
// "forget" refuses every context handle once opened as unknown (RPC_X_SS_CONTEXT_MISMATCH), "hold" never
// answers procedures 18 to 25. Each context opened releases the named semaphore "product_service_opened" and
// each closed "product_service_closed", when they exist; the ready event is set once it serves. As the
// installed service it serves no settings: its store is not the product's own, and an installation's
// settings would otherwise be read from it.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "platform/rpc/rpc.h"
#include "platform/windows.h"
#include "tests/support/peers/product_service.h"
#include "settings/product/service/settings_rpc.h"

namespace {

namespace av = plx::projects::settings_av::rpc;
using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;


enum class behaviour { normal, no_context, forget, hold };
behaviour g_behaviour = behaviour::normal;

constexpr std::int32_t k_stored = 0;
constexpr std::int32_t k_default = 3567;
constexpr std::int32_t k_absent = 2;

std::mutex g_lock;
std::map<std::wstring, std::variant<std::int32_t, std::int64_t, std::wstring>> g_store;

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

// The five leading parameters: the handle (checked), the store type and the three texts, as one store key.
struct place {
  std::wstring key;
  std::wstring location;
};

place leading(PRPC_MESSAGE m, wire_reader& in) {
  const plx::platform::rpc::context_wire handle = in.get_context();
  plx::platform::rpc::context_value(m, handle);
  if (g_behaviour == behaviour::forget) RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  const std::int32_t store = in.get_i32();
  const owned_text location(in.get_wstring());
  const owned_text section(in.get_wstring());
  const owned_text key(in.get_wstring());
  if (!location || !section || !key) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  place p;
  p.location = location.get();
  p.key = std::to_wstring(store) + L"\n" + location.get() + L"\n" + section.get() + L"\n" + key.get();
  return p;
}

void hold_if_asked() {
  if (g_behaviour == behaviour::hold) WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, nullptr), INFINITE);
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

template <class T>
bool stored(const std::wstring& key, T& value) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = g_store.find(key);
  if (it == g_store.end() || !std::holds_alternative<T>(it->second)) return false;
  value = std::get<T>(it->second);
  return true;
}

template <class T>
void store(const std::wstring& key, T value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_store[key] = std::move(value);
}

void get_int32(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  std::int32_t value = in.get_i32();
  in.finish();
  hold_if_asked();
  const std::int32_t status = stored(p.key, value) ? k_stored : k_default;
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
  const std::int32_t status = stored(p.key, value) ? k_stored : k_default;
  wire_writer out;
  out.put_u32(0);
  av::PutInt64(out, value);
  out.put_i32(status);
  answer(m, std::move(out));
}

// A text read: the stored text with 0, "ignored" with 2 below "absent", else the caller's text with 3567.
std::int32_t read_text(const place& p, std::wstring& text) {
  if (stored(p.key, text)) return k_stored;
  if (p.location == L"absent") {
    text = L"ignored";
    return k_absent;
  }
  return k_default;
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
  store(p.key, value);
  status_only(m, k_stored);
}

void set_int64(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const std::int64_t value = av::GetInt64(in);
  in.finish();
  hold_if_asked();
  store(p.key, value);
  status_only(m, k_stored);
}

void set_string(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  const owned_text value(in.get_wstring());
  in.finish();
  if (!value) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  hold_if_asked();
  store(p.key, std::wstring(value.get()));
  status_only(m, k_stored);
}

void delete_value(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const place p = leading(m, in);
  in.finish();
  hold_if_asked();
  std::size_t erased = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (p.key.back() != L'\n') {
      erased = g_store.erase(p.key);
    } else {
      // The key is empty: every key of the section.
      for (auto it = g_store.lower_bound(p.key); it != g_store.end() && it->first.starts_with(p.key);) {
        it = g_store.erase(it);
        ++erased;
      }
    }
  }
  status_only(m, erased ? k_stored : k_absent);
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
  if (!serve_settings(endpoint)) return 1;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  if (event) SetEvent(event);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int serve_settings_plainly(int argc, wchar_t** argv) { return serve_plainly(argc, argv); }
