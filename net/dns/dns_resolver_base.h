// The download layer's name resolution: a result type, and the base of its three back-ends (c-ares, DnsQueryEx
// and GetAddrInfoW). Queries start when a host is added and run in parallel; Resolve only waits within a budget
// of machine milliseconds, collects and cleans up. A back-end's result map only grows.
//
// Threading: one caller thread drives a back-end; completions of other threads insert into the result map under
// the back-end's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plx::downloader {

// Host name (as given, compared byte-wise) to the set of its addresses (4 or 16 network-order bytes).
using HostAddresses = std::map<std::string, std::set<std::vector<std::uint8_t>>>;

// The family argument of AddHosts: both (IPv4 query first), IPv4 only, IPv6 only.
enum HostFamily : int { HostFamilyBoth = 1, HostFamilyIPv4 = 2, HostFamilyIPv6 = 3 };

class DnsResolverBase {
 public:
  explicit DnsResolverBase(std::vector<std::string> servers) : servers_(std::move(servers)) {}
  virtual ~DnsResolverBase() = default;
  DnsResolverBase(const DnsResolverBase&) = delete;
  DnsResolverBase& operator=(const DnsResolverBase&) = delete;

  // The system's English text of a code without trailing white space; "?" when it has none.
  virtual std::string ErrorText(std::uint32_t code) const;
  virtual void AddHosts(const std::string& host, int family) = 0;
  virtual const HostAddresses& Resolve(std::uint32_t budget_ms) = 0;

  // A copy of the result map taken under the lock.
  HostAddresses Snapshot() const;

 protected:
  void Insert(const std::string& host, std::vector<std::uint8_t> address);
  // " via DNS servers [a,b]" for custom servers, else empty.
  std::string ServerSuffix() const;
  // "IPv6" for the Windows family 23, else "IPv4".
  static const char* FamilyText(int socket_family) { return socket_family == 23 ? "IPv6" : "IPv4"; }

  HostAddresses results_;
  mutable std::mutex lock_;
  const std::vector<std::string> servers_;
};

}  // namespace plx::downloader
