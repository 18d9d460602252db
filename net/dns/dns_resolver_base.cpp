// The common part of the resolver back-ends (see dns_resolver_base.h).
#include "net/dns/dns_resolver_base.h"

#include "platform/windows.h"
#include "platform/wide.h"

namespace plx::downloader {

std::string DnsResolverBase::ErrorText(std::uint32_t code) const {
  wchar_t buffer[1024];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      0x0409, buffer, 1024, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\t'))
    text.pop_back();
  return text.empty() ? "?" : platform::to_utf8(text);
}

HostAddresses DnsResolverBase::Snapshot() const {
  std::lock_guard guard(lock_);
  return results_;
}

void DnsResolverBase::Insert(const std::string& host, std::vector<std::uint8_t> address) {
  std::lock_guard guard(lock_);
  results_[host].insert(std::move(address));
}

std::string DnsResolverBase::ServerSuffix() const {
  if (servers_.empty()) return {};
  std::string suffix = " via DNS servers [";
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    if (i) suffix += ",";
    suffix += servers_[i];
  }
  return suffix + "]";
}

}  // namespace plx::downloader
