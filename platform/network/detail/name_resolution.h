// The machine's name resolution, which every lookup on the machine uses: address literals (IPv6 optionally in
// brackets), "localhost", the machine's hosts file (C:\Windows\System32\drivers\etc\hosts, names without regard
// to case), then, for any name but the computer's own (which only the hosts file gives addresses), the DNS
// servers of the profile. The host's resolver and its files are never read.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/network/detail/host_sockets.h"

namespace plx::platform::detail {

// Machine milliseconds one DNS query of a lookup may take.
constexpr std::uint32_t k_machine_dns_timeout_ms = 5000;

// `family` 0 (both), 2 or 23. 0 and the addresses (IPv4 first), or a Winsock code: 11001 unknown name,
// 11004 no address of the family, 11002 no answer from the servers.
int resolve_machine_name(const std::string& name, int family, std::vector<net_endpoint>* out);

// The addresses the machine's hosts file gives `name` (of `family`, 0 for both).
std::vector<net_endpoint> hosts_file_addresses(const std::string& name, int family);

}  // namespace plx::platform::detail
