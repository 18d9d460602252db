// The common part of the resolver back-ends (see dns_resolver_base.h).
#include "net/dns/dns_resolver_base.h"

#include "net/transport/system_error_text.h"

namespace plx::downloader {

std::string DnsResolverBase::ErrorText(std::uint32_t code) const { return SystemErrorText(code); }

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
