// Name resolution helpers of the HTTP library: a host's IPv4 or IPv6 addresses through the system resolver's
// DnsQueryEx, asked of given DNS servers (IPv4 or IPv6 texts) or the system's, within a time-out; before
// Windows 8 through DnsQuery_W, which knows neither servers nor time-out.
//
// Failures throw plx::exceptions::error: 87 "Invalid DNS Sever: <text>" for a server that is no address,
// "DnsQueryEx failed with error <n>", "DnsQueryEx completed with error <n>" (1223 for a query that ran out of
// time), "Loading of 'Dnsapi.dll' failed". A name without records of the family gives an empty list. On the DnsQuery_W path a failure gives an empty list and sets the
// last error to its status.
//
// Threading: every call waits for its own query; any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/http/resolution/resolve_entry.h"

namespace plx::net {

using IPv4Address = std::uint32_t;               // network order, as the resolver gives it
using IPv6Address = std::array<std::uint8_t, 16>;

std::vector<IPv4Address> ResolveIPv4(const std::wstring& host, std::chrono::milliseconds timeout,
                                     const std::vector<std::wstring>& dns_servers);
std::vector<IPv6Address> ResolveIPv6(const std::wstring& host, std::chrono::milliseconds timeout,
                                     const std::vector<std::wstring>& dns_servers);

std::vector<ResolveEntry> ResolveToEntriesIPv4(const std::wstring& host, std::uint16_t port,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<std::wstring>& dns_servers);
std::vector<ResolveEntry> ResolveToEntriesIPv6(const std::wstring& host, std::uint16_t port,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<std::wstring>& dns_servers);
// The IPv4 entries, or the IPv6 ones when there are no IPv4 entries.
std::vector<ResolveEntry> ResolveToEntries(const std::wstring& host, std::uint16_t port,
                                           std::chrono::milliseconds timeout,
                                           const std::vector<std::wstring>& dns_servers);

}  // namespace plx::net
