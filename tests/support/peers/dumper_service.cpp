// The suite's dumper service as a process of the machine: interface 15da0ced-3e2d-4f59-8eac-c7a3dd59c296
// version 4.0 on the local RPC endpoint "plxPxDumper32".
//   dumper_service <status> <record file> <ready event>
// AttachDebugger answers <status>; with 0 or 183 it first marks the caller as debugged by this process.
// Every call appends a line to <record file>, fields separated by tabs:
//   attach|update <folder> <version> <first chance> <second> <third> <full dumps> <caller pid>
// (a null string is "-"). The ready event is set once the endpoint listens; the test ends the process.
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/objects/objects.h"
#include "platform/processes/debuggers.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"
#include "platform/rpc/rpc.h"

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

long g_status = 0;
std::string g_record;
std::mutex g_lock;

std::string text_of(wchar_t* value) {
  if (!value) return "-";
  std::string out = plx::platform::to_utf8(value);
  std::free(value);
  return out;
}

// Reads the six parameters, records them with the caller and answers `status`.
void serve(PRPC_MESSAGE m, const char* name, bool attach) {
  wire_reader in = plx::platform::rpc::arguments(m);
  std::string line = name;
  line += "\t" + text_of(in.get_wstring());
  line += "\t" + text_of(in.get_wstring());
  for (int i = 0; i < 4; ++i) line += "\t" + std::to_string(in.get_u8());
  in.finish();
  ULONG caller = 0;
  I_RpcBindingInqLocalClientPID(m->Handle, &caller);
  line += "\t" + std::to_string(caller);
  long status = 0;
  if (attach) {
    status = g_status;
    if ((status == 0 || status == 183) && !DebugActiveProcess(caller)) status = static_cast<long>(GetLastError());
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    std::ofstream(g_record, std::ios::app) << line << "\n" << std::flush;
  }
  wire_writer out;
  out.put_i32(static_cast<std::int32_t>(status));
  plx::platform::rpc::reply(m, std::move(out));
}

constexpr RPC_DISPATCH_FUNCTION k_procedures[] = {
    [](PRPC_MESSAGE m) { serve(m, "attach", true); },
    [](PRPC_MESSAGE m) { serve(m, "update", false); },
};
constexpr RPC_DISPATCH_TABLE k_table = {2, k_procedures, 0};
int g_manager = 0;
RPC_SERVER_INTERFACE g_interface{sizeof(RPC_SERVER_INTERFACE),
                                 {{0x15da0ced, 0x2e3d, 0x4f59, {0x8e, 0xac, 0xc7, 0xa3, 0xdd, 0x59, 0xc2, 0x96}}, {4, 0}},
                                 {},
                                 &k_table,
                                 0,
                                 nullptr,
                                 &g_manager,
                                 nullptr,
                                 0};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  g_status = std::wcstol(argv[1], nullptr, 10);
  g_record = plx::platform::to_utf8(argv[2]);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (!ready) return 2;
  if (RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(L"plxPxDumper32"),
                             nullptr) != RPC_S_OK ||
      RpcServerRegisterIf2(&g_interface, nullptr, nullptr, RPC_IF_AUTOLISTEN, 10, 0xFFFFFFFF, nullptr) != RPC_S_OK) {
    return 3;
  }
  SetEvent(ready);
  for (;;) Sleep(INFINITE);
}
