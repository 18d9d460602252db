// Fuzz target: the system's "ProxyServer" text. Nothing is thrown, a host is only ever named together with a
// port, and the host is a piece of the text before its first ":".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/process/proxy/proxy_server_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::mervik::SystemProxyText;
  // One character per byte: the parser looks for ";", "=", ":" and digits, not encodings.
  const std::wstring text(data, data + size);
  const SystemProxyText parsed = plx::mervik::ParseProxyServerText(text);
  if (parsed.kind != SystemProxyText::Kind::kEndpoint && (!parsed.host.empty() || parsed.port != 0)) std::abort();
  if (parsed.host.find(L':') != std::wstring::npos) std::abort();
  if (parsed.kind == SystemProxyText::Kind::kEndpoint && text.find(parsed.host + L':') == std::wstring::npos) {
    std::abort();
  }
  return 0;
}
