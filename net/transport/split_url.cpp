// URL splitting of the download layer (see split_url.h).
#include "net/transport/split_url.h"

#include <cwctype>

namespace plx::downloader {

namespace {

bool starts_with_nocase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i]))) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void SplitUrl(const std::wstring& url, std::wstring& host, std::uint16_t& port, std::wstring& scheme,
              std::wstring& path) {
  scheme = L"http";
  port = 80;
  std::wstring rest = url;
  if (starts_with_nocase(url, L"http://")) {
    rest = url.substr(7);
  } else if (starts_with_nocase(url, L"https://")) {
    scheme = L"https";
    port = 443;
    rest = url.substr(8);
  }
  const std::size_t slash = rest.find(L'/');
  if (slash == std::wstring::npos) {
    host = rest;
    path = L"/";
  } else {
    host = rest.substr(0, slash);
    path = rest.substr(slash);
  }
  // A bracketed IPv6 literal keeps its colons; the port colon is the one after the bracket.
  std::size_t colon = std::wstring::npos;
  if (!host.empty() && host.front() == L'[') {
    const std::size_t close = host.find(L']');
    if (close != std::wstring::npos && close + 1 < host.size() && host[close + 1] == L':') colon = close + 1;
    if (close != std::wstring::npos && colon == std::wstring::npos) host.erase(close + 1);
  } else {
    colon = host.find(L':');
  }
  if (colon == std::wstring::npos) return;
  if (colon + 1 < host.size()) {
    std::uint32_t value = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= L'0' && host[i] <= L'9'; ++i) {
      value = (value * 10 + static_cast<std::uint32_t>(host[i] - L'0')) & 0xFFFFFFu;
    }
    port = static_cast<std::uint16_t>(value);
  }
  host.erase(colon);
}

}  // namespace plx::downloader
