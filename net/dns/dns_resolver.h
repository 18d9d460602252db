// The download layer's resolver: the facade over its back-ends (c-ares; DnsQueryEx on Windows 8 and later, else
// GetAddrInfoW without custom servers). Every back-end starts its queries when a host is added; Resolve gives
// the back-ends one budget of machine milliseconds in turn (each the rest the earlier ones left) and merges what
// they found.
//
// Threading: built, fed and resolved on one thread, once per use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/dns/dns_resolver_base.h"

namespace plx::downloader {

class DnsResolver {
 public:
  enum Backend : unsigned { Ares = 1, System = 2 };

  DnsResolver(const std::vector<std::string>& servers, unsigned flags);
  ~DnsResolver();
  DnsResolver(const DnsResolver&) = delete;
  DnsResolver& operator=(const DnsResolver&) = delete;

  void AddHosts(const std::string& host, int family);
  HostAddresses Resolve(std::uint32_t budget_ms);

  std::size_t BackendCount() const { return backends_.size(); }

 private:
  std::vector<std::shared_ptr<DnsResolverBase>> backends_;
};

}  // namespace plx::downloader
