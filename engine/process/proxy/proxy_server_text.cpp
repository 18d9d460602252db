// The "ProxyServer" text (see proxy_server_text.h).
#include "engine/process/proxy/proxy_server_text.h"

#include <cwctype>
#include <limits>

namespace plx::mervik {

namespace {

constexpr std::wstring_view kHttpPrefix = L"http=";

bool StartsWithHttp(std::wstring_view entry) {
  if (entry.size() < kHttpPrefix.size()) return false;
  for (std::size_t i = 0; i < kHttpPrefix.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(entry[i]))) != kHttpPrefix[i]) return false;
  }
  return true;
}

std::uint32_t LeadingDecimal(std::wstring_view text) {
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

SystemProxyText ParseProxyServerText(const std::wstring& text) {
  SystemProxyText result;
  std::wstring_view proxy = text;
  if (text.find(L'=') != std::wstring::npos) {
    bool found = false;
    std::wstring_view rest = text;
    while (!found) {
      const std::size_t end = rest.find(L';');
      const std::wstring_view entry = rest.substr(0, end);
      if (StartsWithHttp(entry)) {
        proxy = entry.substr(kHttpPrefix.size());
        found = true;
      }
      if (end == std::wstring_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    if (!found) {
      result.kind = SystemProxyText::Kind::kNoSuitable;
      return result;
    }
  }
  const std::size_t colon = proxy.find(L':');
  if (colon == std::wstring_view::npos) return result;
  const std::wstring_view port = proxy.substr(colon + 1);
  result.kind = SystemProxyText::Kind::kEndpoint;
  result.host.assign(proxy.substr(0, colon));
  result.port = LeadingDecimal(port.substr(0, port.find(L':')));
  return result;
}

}  // namespace plx::mervik
