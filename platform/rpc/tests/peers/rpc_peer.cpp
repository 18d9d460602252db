// Test peer of the RPC runtime tests. Sets the named event <ready> once it is in place, then waits to be
// killed:
//   rpc_peer serve <endpoint> <ready> [publish]   serves the test interface (its block routine also ends on
//                                                   its client's cancel, its echo routine sets the event
//                                                   its text names); "publish" registers two
//                                                   bindings of the endpoint in the endpoint mapper
//   rpc_peer contexts <endpoint> <ready> <n>      opens n context handles on the endpoint's server
//   rpc_peer identity <endpoint> [times]          asks the endpoint's server who is calling (once, or that
//                                                   many times over one binding), then exits
// Exit code: 0, the RPC exception code of a failed call, or 2 for a bad command line.
#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_interface.h"
#include "platform/machine/time/time.h"

namespace {

std::atomic<std::uintptr_t> g_contexts{0};

void set_ready(const wchar_t* name) {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (event) SetEvent(event);
}

rpc_test::manager make_manager() {
  rpc_test::manager m;
  // Sets the event its text names, if there is one: a test learns that the call arrived.
  m.echo = [](handle_t, const wchar_t* text, const unsigned char*, std::uint32_t count) {
    if (text && *text) set_ready(text);
    return count;
  };
  // Returns once its named event is set or its client cancelled the call (then it sets rpc_test_cancel_seen):
  // a server learns of a cancel only by asking. Without such an event it returns only on a cancel.
  m.block = [](handle_t binding, const wchar_t* name) {
    set_ready(L"rpc_test_ready");
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    for (;;) {
      if (RpcServerTestCancel(binding) == RPC_S_OK) {
        set_ready(L"rpc_test_cancel_seen");
        break;
      }
      if (!event) Sleep(1);
      else if (WaitForSingleObject(event, 1) == WAIT_OBJECT_0) break;
    }
    if (event) CloseHandle(event);
  };
  m.open_context = [](handle_t) { return reinterpret_cast<void*>(++g_contexts); };
  m.close_context = [](void** value) { *value = nullptr; };
  m.identity = [](handle_t) {};
  return m;
}

rpc_test::manager g_manager = make_manager();

int serve(const std::wstring& endpoint, const wchar_t* ready, bool publish) {
  if (RpcServerUseProtseqEpW(const_cast<wchar_t*>(L"ncalrpc"), 10, const_cast<wchar_t*>(endpoint.c_str()),
                             nullptr) != RPC_S_OK ||
      RpcServerRegisterIf2(&rpc_test::server::test_interface, nullptr, &g_manager, RPC_IF_AUTOLISTEN, 1234,
                           0xFFFFFFFF, nullptr) != RPC_S_OK) {
    return 1;
  }
  if (publish) {
    RPC_BINDING_VECTOR vector{1, {rpc_test::client::bind(endpoint)}};
    UUID first{};
    UUID second{};
    UuidCreate(&first);
    UuidCreate(&second);
    // A two-element vector laid out as the runtime reads it.
    struct {
      ULONG count;
      UUID* uuid[2];
    } two{2, {&first, &second}};
    if (RpcEpRegisterW(&rpc_test::server::test_interface, &vector, reinterpret_cast<UUID_VECTOR*>(&two), nullptr) !=
        RPC_S_OK) {
      return 1;
    }
  }
  set_ready(ready);
  Sleep(INFINITE);
  return 0;
}

int contexts(const std::wstring& endpoint, const wchar_t* ready, int count) {
  handle_t binding = rpc_test::client::bind(endpoint);
  const unsigned long code = plx::platform::rpc_try_except([&] {
    for (int i = 0; i < count; ++i) rpc_test::client::open_context(binding);
  });
  if (code) return static_cast<int>(code);
  set_ready(ready);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  const std::wstring endpoint = argv[2];
  if (command == L"serve" && argc >= 4) return serve(endpoint, argv[3], argc >= 5 && std::wcscmp(argv[4], L"publish") == 0);
  if (command == L"contexts" && argc >= 5) return contexts(endpoint, argv[3], std::stoi(argv[4]));
  if (command == L"identity") {
    handle_t binding = rpc_test::client::bind(endpoint);
    const int times = argc >= 4 ? std::stoi(argv[3]) : 1;
    return static_cast<int>(plx::platform::rpc_try_except([&] {
      for (int i = 0; i < times; ++i) rpc_test::client::identity(binding);
    }));
  }
  return 2;
}
