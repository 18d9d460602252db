// The machine's network facts from its profile: "network.dns_servers" (the DNS servers of the machine's own
// lookups, none by default), "network.dns_endpoints" (a DNS server address to the loopback endpoint that
// answers for it, e.g. "192.0.2.53" to "127.0.0.1:40053"; unnamed addresses are asked as they are) and
// "network.trusted_roots" (PEM files below the machine root).
//
// Thread safety: every function may be called from any thread; the profile does not change while attached.
#pragma once

#include <string>
#include <vector>

#include "platform/network/detail/host_sockets.h"

namespace plx::platform::detail {

// The machine's DNS servers, each on port 53.
std::vector<net_endpoint> machine_dns_servers();
// The loopback endpoint standing for `named`; false (and `out` unchanged) when none does.
bool loopback_endpoint_of(const net_endpoint& named, net_endpoint* out);

}  // namespace plx::platform::detail
