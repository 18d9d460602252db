// Test library standing in for the antivirus service's client library "PxsmRpch.dll": its six entry points,
// each one call of the service stand-in's library interface (tests/support/peers/product_service_tasks.cpp),
// which records the call and answers it. Built twice: the second copy (PLX_PXSM_WITHOUT_BINDING) does not
// export PxsmRpcCreateBinding. The binding answers FALSE when the service refuses it (its script's
// "answer PxsmRpcCreateBinding 0") or nobody serves the interface. A plan file read when the library loads,
// C:\ProgramData\PlxProductService\plan.txt, leaves exports out: one "without <entry>" a line.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/modules/modules.h"
#include "platform/rpc/rpc.h"
#include "platform/windows.h"
#include "tests/support/machine_files.h"
#include "tests/support/peers/product_service_library.h"

namespace {

using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

RPC_BINDING_HANDLE g_binding = nullptr;

const RPC_CLIENT_INTERFACE k_client{sizeof(RPC_CLIENT_INTERFACE),
                                    {plx::testing::k_library_interface_uuid, {1, 0}},
                                    {},
                                    nullptr,
                                    0,
                                    nullptr,
                                    0,
                                    nullptr,
                                    0};

// One call of the library interface: the service's answer (-1 when the call failed) and its text.
std::int32_t call(const wchar_t* entry, std::int32_t a, std::int32_t b, std::int32_t c, const wchar_t* text,
                  std::wstring* answer_text = nullptr) {
  if (!g_binding) return -1;
  std::int32_t answer = -1;
  const unsigned long failed = plx::platform::rpc_try_except([&] {
    wire_writer in;
    in.put_wstring(entry);
    in.put_i32(a);
    in.put_i32(b);
    in.put_i32(c);
    in.put_wstring(text);
    std::vector<std::uint8_t> reply;
    plx::platform::rpc::call(g_binding, &k_client, 0, in, reply);
    wire_reader out(reply.data(), reply.size());
    answer = out.get_i32();
    wchar_t* returned = out.get_wstring();
    out.finish();
    if (answer_text && returned) *answer_text = returned;
    std::free(returned);
  });
  return failed ? -1 : answer;
}

[[maybe_unused]] BOOL CreateBinding(const wchar_t* host) {
  if (!g_binding) {
    RPC_WSTR text = nullptr;
    if (RpcStringBindingComposeW(nullptr, const_cast<RPC_WSTR>(L"ncalrpc"), nullptr,
                                 const_cast<RPC_WSTR>(plx::testing::k_library_endpoint), nullptr, &text) != RPC_S_OK) {
      return FALSE;
    }
    const RPC_STATUS status = RpcBindingFromStringBindingW(text, &g_binding);
    RpcStringFreeW(&text);
    if (status != RPC_S_OK) return FALSE;
  }
  if (call(L"PxsmRpcCreateBinding", 0, 0, 0, host) > 0) return TRUE;
  // Refused: nothing stays behind for the caller, who never destroys a binding it did not get.
  RpcBindingFree(&g_binding);
  g_binding = nullptr;
  return FALSE;
}

void DestroyBinding() {
  call(L"PxsmRpcDestroyBinding", 0, 0, 0, L"");
  if (g_binding) RpcBindingFree(&g_binding);
  g_binding = nullptr;
}

void DisableSelfDefense(std::uint32_t value) {
  call(L"PxsmRpcDisableSelfDefense", static_cast<std::int32_t>(value), 0, 0, L"");
}

std::int32_t RefreshGlobalState(std::int32_t a, std::int32_t b, std::int32_t c) {
  return call(L"PxsmRpcRefreshGlobalState", a, b, c, L"");
}

void StartShields() { call(L"PxsmRpcStartShields", 0, 0, 0, L""); }

std::uint32_t GetUrlParams(std::wstring* output) {
  std::wstring text;
  const std::int32_t answer = call(L"PxsmRpcPpProviderGetUrlParams", 0, 0, 0, L"", &text);
  if (answer == 0 && output) *output = text;
  return static_cast<std::uint32_t>(answer);
}

// The exports the plan leaves in, registered while the library is loaded.
struct exports {
  std::optional<plx::platform::export_registration> entries[6];
  exports() {
    std::istringstream plan(plx::testing::read_machine_file(L"C:\\ProgramData\\PlxProductService\\plan.txt"));
    std::vector<std::string> without;
    for (std::string word; plan >> word;) {
      if (word != "without") without.push_back(word);
    }
    const auto left_in = [&](const char* name) {
      for (const std::string& w : without) {
        if (w == name) return false;
      }
      return true;
    };
    const struct {
      const char* name;
      const void* address;
    } table[] = {
#ifndef PLX_PXSM_WITHOUT_BINDING
        {"PxsmRpcCreateBinding", reinterpret_cast<const void*>(&CreateBinding)},
#endif
        {"PxsmRpcDestroyBinding", reinterpret_cast<const void*>(&DestroyBinding)},
        {"PxsmRpcDisableSelfDefense", reinterpret_cast<const void*>(&DisableSelfDefense)},
        {"PxsmRpcRefreshGlobalState", reinterpret_cast<const void*>(&RefreshGlobalState)},
        {"PxsmRpcStartShields", reinterpret_cast<const void*>(&StartShields)},
        {"PxsmRpcPpProviderGetUrlParams", reinterpret_cast<const void*>(&GetUrlParams)},
    };
    std::size_t i = 0;
    for (const auto& entry : table) {
      if (left_in(entry.name)) entries[i++].emplace(entry.name, 0, entry.address);
    }
  }
};
const exports g_exports;

}  // namespace
