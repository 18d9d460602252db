// The resolver facade (see dns_resolver.h).
#include "net/dns/dns_resolver.h"

#include "net/dns/ares_resolver.h"
#include "net/dns/system_ex_resolver.h"
#include "net/dns/system_resolver.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

bool windows_8_or_later() {
  RTL_OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  RtlGetVersion(&v);
  return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 2);
}

}  // namespace

DnsResolver::DnsResolver(const std::vector<std::string>& servers, unsigned flags) {
  if (flags & Ares) {
    if (auto a = AresDnsResolver::Create(servers)) backends_.push_back(a);
  }
  if (flags & System) {
    if (windows_8_or_later()) {
      if (auto s = SystemDnsExResolver::Create(servers)) backends_.push_back(s);
    } else if (servers.empty()) {
      auto s = std::make_shared<SystemDnsResolver>();
      if (s->Start() == 0) backends_.push_back(s);
    }
  }
}

DnsResolver::~DnsResolver() {
  for (auto& b : backends_) b.reset();
}

void DnsResolver::AddHosts(const std::string& host, int family) {
  for (auto& b : backends_) b->AddHosts(host, family);
}

HostAddresses DnsResolver::Resolve(std::uint32_t budget_ms) {
  std::uint64_t elapsed = 0;
  HostAddresses merged;
  for (auto& b : backends_) {
    const ULONGLONG start = GetTickCount64();
    b->Resolve(elapsed > budget_ms ? 0 : static_cast<std::uint32_t>(budget_ms - elapsed));
    // A DnsQueryEx completion that beat its cancellation may still insert: merge a copy taken under the lock.
    for (auto& [host, addresses] : b->Snapshot()) merged[host].insert(addresses.begin(), addresses.end());
    elapsed += GetTickCount64() - start;
  }
  return merged;
}

}  // namespace plx::downloader
