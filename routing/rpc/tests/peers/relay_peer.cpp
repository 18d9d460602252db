// A hostile process of the handshake's tests: it serves the first transport interface on its endpoint with
// entry points of its own, not the transport's.
//   relay_peer <endpoint> relay <other endpoint>   passes every context request on to the other endpoint
//                                                  with the caller's connection string and cookie, as a
//                                                  server that would have another process vouch for it
//   relay_peer <endpoint> vouch -                  confirms every cookie it is asked with to the endpoint
//                                                  the request names, without a look at who asked
// Either way it opens a context of its own for its caller. Lines written (fields separated by tabs):
//   ready <pid>, then per request "relayed <0|1>" (whether the other endpoint gave a context) or
//   "vouched <0|1>" (whether the confirmation went through). Ends when standard input ends or reads "exit".
#include <iostream>
#include <mutex>
#include <string>

#include "platform/processes/processes.h"
#include "platform/rpc/rpc.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/wire/interfaces.h"

namespace {

namespace wire = plx::event_routing::rpc::wire;
namespace impl = plx::event_routing::rpc::impl;
using plx::event_routing::rpc::endpoint_descr;
using plx::event_routing::rpc::full_endpoint_descr;

std::mutex g_output;
std::wstring g_other;
bool g_relay = false;
int g_own_context = 0;

void say(const std::string& line) {
  const std::lock_guard<std::mutex> guard(g_output);
  std::cout << line << '\n' << std::flush;
}

RPC_BINDING_HANDLE Bind(const full_endpoint_descr& target) {
  RPC_BINDING_HANDLE binding = nullptr;
  std::wstring text = target.string_binding;
  return RpcBindingFromStringBindingW(text.data(), &binding) == RPC_S_OK ? binding : nullptr;
}

void* CreateContext(handle_t, const wchar_t* connection_string, std::int32_t cookie) {
  const std::wstring client = connection_string ? connection_string : L"";
  if (g_relay) {
    RPC_BINDING_HANDLE other = Bind({endpoint_descr{g_other, plx::event_routing::rpc::endpoint_kind_global, {}}, 0});
    wire::SecureContextHandle handle =
        other ? impl::GuardedCreateSecureContext(wire::EventRoutingRpcV1_client, other, client, cookie) : nullptr;
    say(std::string("relayed\t") + (handle ? "1" : "0"));
    if (handle) impl::GuardedCloseSecureContext(wire::EventRoutingRpcV1_client, &handle);
    if (other) RpcBindingFree(&other);
  } else {
    RPC_BINDING_HANDLE back = Bind({endpoint_descr::FromConnectionString(client), 0});
    const bool confirmed = back && impl::GuardedCallConfirmSecureContext(back, cookie);
    say(std::string("vouched\t") + (confirmed ? "1" : "0"));
    if (back) RpcBindingFree(&back);
  }
  return &g_own_context;
}

void CloseContext(void** context) { *context = nullptr; }
void Confirm(handle_t, std::int32_t) {}
std::int32_t Refuse() { return 5; }

wire::EventRoutingRpcV1_epv g_epv{
    {CreateContext, CloseContext},
    Confirm,
    [](void*, const char*, const char*, const unsigned char*, std::uint32_t, const unsigned char*, std::uint32_t) {
      return Refuse();
    },
    [](void*, const char*, const char*, const unsigned char*, std::uint32_t, char**, unsigned char**, std::uint32_t*,
       char**, unsigned char**, std::uint32_t*, const unsigned char*, std::uint32_t) { return Refuse(); },
    [](void*, const char*, const wchar_t*, std::int32_t, std::int32_t) { return Refuse(); },
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  std::wstring endpoint = argv[1];
  const std::wstring mode = argv[2];
  g_relay = mode == L"relay";
  g_other = argv[3];
  std::wstring protseq = L"ncalrpc";
  if (RpcServerUseProtseqEpW(protseq.data(), 10, endpoint.data(), nullptr) != RPC_S_OK ||
      RpcServerRegisterIf2(&wire::EventRoutingRpcV1_server, nullptr, reinterpret_cast<RPC_MGR_EPV*>(&g_epv),
                           RPC_IF_AUTOLISTEN, RPC_C_LISTEN_MAX_CALLS_DEFAULT, 0xFFFFFFFF, nullptr) != RPC_S_OK) {
    say("error\t1\tcannot serve");
    return 1;
  }
  say("ready\t" + std::to_string(GetCurrentProcessId()));
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "exit") break;
  }
  return 0;
}
