// The machine's network facts from its profile: "network.dns_servers" (the DNS servers of the machine's own
// lookups, none by default), "network.endpoints" (the address map: an address to the loopback endpoint that
// stands for it, e.g. "192.0.2.53" to "127.0.0.1:40053"; the older name "network.dns_endpoints" is read too)
// and "network.trusted_roots" (PEM files below the machine root). The machine has no network beyond the
// loopback: a destination neither loopback nor mapped is unreachable.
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
// 127.0.0.0/8, ::1 and the IPv4-mapped form of a 127 address.
bool is_loopback(const net_endpoint& e);
// Where a connection or datagram to `to` goes: `to` itself when it is loopback, its mapped endpoint when the
// map names it (then `mapped` is true); false when it is neither, the destination being unreachable (10051).
bool route_destination(const net_endpoint& to, net_endpoint* target, bool* mapped);

}  // namespace plx::platform::detail
