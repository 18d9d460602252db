// Fuzz target: the string-binding parser. Any text either fails with a status or gives parts that compose
// back into a binding that parses to the same parts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rpc/rpc.h"
#include "platform/base/wide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring text = plx::platform::from_utf8(std::string(reinterpret_cast<const char*>(data), size));
  text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
  RPC_WSTR parts[5] = {};
  if (RpcStringBindingParseW(text.data(), &parts[0], &parts[1], &parts[2], &parts[3], &parts[4]) != RPC_S_OK) return 0;
  RPC_WSTR composed = nullptr;
  const RPC_STATUS status = RpcStringBindingComposeW(*parts[0] ? parts[0] : nullptr, parts[1], parts[2], parts[3],
                                                     *parts[4] ? parts[4] : nullptr, &composed);
  if (status == RPC_S_OK) {
    RPC_WSTR again[5] = {};
    if (RpcStringBindingParseW(composed, &again[0], &again[1], &again[2], &again[3], &again[4]) != RPC_S_OK) {
      std::abort();
    }
    for (int i = 0; i < 5; ++i) {
      if (std::wstring(again[i]) != std::wstring(parts[i])) std::abort();
      RpcStringFreeW(&again[i]);
    }
    RpcStringFreeW(&composed);
  }
  for (RPC_WSTR& part : parts) RpcStringFreeW(&part);
  return 0;
}
