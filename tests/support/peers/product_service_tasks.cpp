// The product service's task interface (product_service.h): the antivirus service's task interface
// (services/connector/task_interface.h) on "plxTask"; a new process knows none of the old one's contexts.
//
// Files, in C:\ProgramData\PlxProductService (made when missing) when it runs as the service:
//   script.txt, read at start, one instruction a line:
//     status <n> <code>   the n-th status of this process answers <code> (others answer 0)
//     forget              every status forgets its context and is refused as stale
//     nocontext           an open answers without a context
//     ready <ms>          the ready event (shared event 0x40076) is set <ms> machine ms after the start
//                         (0 when not given); "ready never" never sets it
//     answer <entry> <n>  the client library's call of <entry> answers <n> (PxsmRpcCreateBinding: 1,
//                         the others 0 when not given)
//     urlparams <text>    the text that PxsmRpcPpProviderGetUrlParams answers (the rest of the line)
//     hold <entry> <event> the client library's call of <entry> answers once the named event is set
//   record.txt, one line per call, fields separated by tabs:
//     open <context>  |  close <context>  |  status <context> <seven values> <text, UTF-8, a carriage
//     return written "\r" and a line feed "\n", so that a text of several lines stays one line>
//     library <entry> <three values> <text, UTF-8>   (a call of the client library's interface)
//   (<context> numbers the contexts of this process from 1).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "base/root/objects/shared_objects.h"
#include "platform/base/wide.h"
#include "platform/rpc/rpc.h"
#include "platform/windows.h"
#include "tests/support/machine_files.h"
#include "tests/support/peers/product_service.h"
#include "tests/support/peers/product_service_library.h"

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

constexpr wchar_t k_folder[] = L"C:\\ProgramData\\PlxProductService";


std::mutex g_lock;
std::wstring g_record;
std::map<long, long> g_answers;  // status number -> answer
bool g_forget = false;
bool g_no_context = false;
long g_statuses = 0;
std::intptr_t g_contexts = 0;
long g_ready_after_ms = 0;  // -1: never
std::map<std::string, long> g_library_answers;
std::string g_url_params;
std::map<std::string, std::wstring> g_holds;  // entry -> event name
HANDLE g_ready = nullptr;

// Through the machine's file API: the files are the machine's.
void record(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_lock);
  HANDLE file = CreateFileW(g_record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void read_script() {
  std::istringstream in(plx::testing::read_machine_file(std::wstring(k_folder) + L"\\script.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    long n = 0, code = 0;
    if (what == "status" && (words >> n >> code)) g_answers[n] = code;
    if (what == "forget") g_forget = true;
    if (what == "nocontext") g_no_context = true;
    if (what == "ready") {
      std::string after;
      words >> after;
      g_ready_after_ms = after == "never" ? -1 : std::atol(after.c_str());
    }
    std::string entry;
    if (what == "answer" && (words >> entry >> code)) g_library_answers[entry] = code;
    std::string event;
    if (what == "hold" && (words >> entry >> event)) g_holds[entry] = plx::platform::from_utf8(event);
    if (what == "urlparams") {
      std::getline(words >> std::ws, g_url_params);
    }
  }
}

void open_context(PRPC_MESSAGE m) {
  plx::platform::rpc::arguments(m).finish();
  std::intptr_t number = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    number = ++g_contexts;
  }
  wire_writer out;
  out.put_context(g_no_context ? plx::platform::rpc::context_wire{}
                               : plx::platform::rpc::new_context(m, reinterpret_cast<void*>(number), [](void*) {}));
  record("open\t" + std::to_string(number));
  plx::platform::rpc::reply(m, std::move(out));
}

void close_context(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const plx::platform::rpc::context_wire handle = in.get_context();
  in.finish();
  const auto number = reinterpret_cast<std::intptr_t>(plx::platform::rpc::context_value(m, handle));
  plx::platform::rpc::close_context(m, handle);
  record("close\t" + std::to_string(number));
  wire_writer out;
  out.put_i32(0);
  out.put_context(plx::platform::rpc::context_wire{});
  plx::platform::rpc::reply(m, std::move(out));
}

void not_served(PRPC_MESSAGE) { RpcRaiseException(RPC_S_PROCNUM_OUT_OF_RANGE); }

void update_status(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  const plx::platform::rpc::context_wire handle = in.get_context();
  std::string line = "status\t";
  // An unknown context is refused before anything is recorded.
  line += std::to_string(reinterpret_cast<std::intptr_t>(plx::platform::rpc::context_value(m, handle)));
  for (int i = 0; i < 7; ++i) line += "\t" + std::to_string(in.get_i32());
  wchar_t* text = in.get_wstring();
  in.finish();
  std::string utf8 = text ? plx::platform::to_utf8(text) : std::string("-");
  for (std::size_t at = 0; (at = utf8.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
    utf8.replace(at, 1, utf8[at] == '\r' ? "\\r" : "\\n");
  }
  line += "\t" + utf8;
  std::free(text);
  long answer = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_answers.find(++g_statuses);
    if (it != g_answers.end()) answer = it->second;
  }
  record(line);
  if (g_forget) {
    plx::platform::rpc::close_context(m, handle);
    RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  }
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(answer));
  plx::platform::rpc::reply(m, std::move(out));
}

// Procedures 2 to 20 are not served; 21 keeps its number.
constexpr RPC_DISPATCH_FUNCTION k_procedures[] = {
    &open_context, &close_context, &not_served, &not_served, &not_served, &not_served, &not_served, &not_served,
    &not_served,   &not_served,    &not_served, &not_served, &not_served, &not_served, &not_served, &not_served,
    &not_served,   &not_served,    &not_served, &not_served, &not_served, &update_status,
};
constexpr RPC_DISPATCH_TABLE k_table = {22, k_procedures, 0};
int g_manager = 0;
RPC_SERVER_INTERFACE g_interface{sizeof(RPC_SERVER_INTERFACE),
                                 {{0x908d4c23, 0x138f, 0x4ac5, {0xaf, 0x4a, 0x08, 0x58, 0x4a, 0xe7, 0xc6, 0x7b}}, {1, 0}},
                                 {},
                                 &k_table,
                                 0,
                                 nullptr,
                                 &g_manager,
                                 nullptr,
                                 0};

// The client library's calls, recorded and answered from the script.
void library_call(PRPC_MESSAGE m) {
  wire_reader in = plx::platform::rpc::arguments(m);
  wchar_t* entry = in.get_wstring();
  std::int32_t values[3] = {in.get_i32(), in.get_i32(), in.get_i32()};
  wchar_t* text = in.get_wstring();
  in.finish();
  const std::string name = entry ? plx::platform::to_utf8(entry) : std::string();
  std::string line = "library\t" + name;
  for (std::int32_t v : values) line += "\t" + std::to_string(v);
  std::string utf8 = text ? plx::platform::to_utf8(text) : std::string("-");
  for (std::size_t at = 0; (at = utf8.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
    utf8.replace(at, 1, utf8[at] == '\r' ? "\\r" : "\\n");
  }
  line += "\t" + utf8;
  std::free(entry);
  std::free(text);
  record(line);
  const auto held = g_holds.find(name);
  if (held != g_holds.end()) {
    if (HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, held->second.c_str())) {
      WaitForSingleObject(release, INFINITE);
      CloseHandle(release);
    }
  }
  long answer = name == "PxsmRpcCreateBinding" ? 1 : 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_library_answers.find(name);
    if (it != g_library_answers.end()) answer = it->second;
  }
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(answer));
  const std::wstring params = name == "PxsmRpcPpProviderGetUrlParams" ? plx::platform::from_utf8(g_url_params) : L"";
  out.put_wstring(params.c_str());
  plx::platform::rpc::reply(m, std::move(out));
}

constexpr RPC_DISPATCH_FUNCTION k_library_procedures[] = {&library_call};
constexpr RPC_DISPATCH_TABLE k_library_table = {1, k_library_procedures, 0};
RPC_SERVER_INTERFACE g_library_interface{sizeof(RPC_SERVER_INTERFACE),
                                         {plx::testing::k_library_interface_uuid, {1, 0}},
                                         {},
                                         &k_library_table,
                                         0,
                                         nullptr,
                                         &g_manager,
                                         nullptr,
                                         0};

// Sets the ready event once the script's delay has passed; the service keeps it open while it runs.
DWORD WINAPI signal_ready(LPVOID) {
  if (g_ready_after_ms > 0) Sleep(static_cast<DWORD>(g_ready_after_ms));
  SetEvent(g_ready);
  return 0;
}

bool serve_task_interface() {
  return RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(L"plxTask"), nullptr) ==
             RPC_S_OK &&
         RpcServerRegisterIf2(&g_interface, nullptr, nullptr, RPC_IF_AUTOLISTEN, 10, 0xFFFFFFFF, nullptr) == RPC_S_OK &&
         RpcServerRegisterIf2(&g_library_interface, nullptr, nullptr, RPC_IF_AUTOLISTEN, 10, 0xFFFFFFFF, nullptr) ==
             RPC_S_OK;
}

}  // namespace

bool serve_tasks(const std::wstring& record) {
  if (record.empty()) {
    CreateDirectoryW(k_folder, nullptr);
    g_record = std::wstring(k_folder) + L"\\record.txt";
    read_script();
  } else {
    g_record = record;
  }
  if (!serve_task_interface()) return false;
  if (record.empty() && g_ready_after_ms >= 0) {
    g_ready = plx::root::CreateSharedEvent(nullptr, 0x40076, TRUE, plx::root::kSharedEventManualReset,
                                           EVENT_ALL_ACCESS);
    if (g_ready) CloseHandle(CreateThread(nullptr, 0, signal_ready, nullptr, 0, nullptr));
  }
  return true;
}

void stop_serving_tasks() {
  RpcServerUnregisterIfEx(&g_library_interface, nullptr, TRUE);
  RpcServerUnregisterIfEx(&g_interface, nullptr, TRUE);
}
