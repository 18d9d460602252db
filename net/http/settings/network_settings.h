// The network layer's own configuration: the public DNS resolvers that the server host resolution asks first,
// the DNS-over-HTTPS endpoints of the libcurl retry, and the limit on each retry's lookup and connect. Unless
// a process sets a record of its own (a test pointing them at its local servers), the lists are read from the
// process's settings module when they are used, so a changed setting holds from the next use on, and the
// limit is one second.
//
// Threading: any thread; the record a process sets is replaced and read under the task library's lock for
// atomic shared pointers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace plx::net {

struct NetworkSettings {
  // IPv4 address texts.
  std::vector<std::wstring> publicDnsServers;
  // URLs of RFC 8484 services ("https://…/dns-query"), asked in order.
  std::vector<std::wstring> dnsOverHttpsEndpoints;
  // Real time: libcurl's own time-outs do not follow the machine clock.
  std::chrono::milliseconds dnsOverHttpsConnectLimit{1000};
};

inline constexpr const wchar_t* k_public_dns_servers_path = L"pxdef://config/Network/PublicDnsServers";
inline constexpr const wchar_t* k_dns_over_https_endpoints_path = L"pxdef://config/Network/DnsOverHttpsEndpoints";

// The record the process set, else the settings (an unreadable setting gives an empty list).
NetworkSettings GetNetworkSettings();
// Null returns to the settings.
void SetNetworkSettings(std::shared_ptr<const NetworkSettings> settings);

}  // namespace plx::net
