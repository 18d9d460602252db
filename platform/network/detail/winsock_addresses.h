// Socket addresses of the machine's Winsock (Windows family values) to and from the host side's endpoints.
// Only translation units that include winsock.h and no host socket header include this.
//
// Thread safety: pure functions.
#pragma once

#include "platform/network/detail/host_sockets.h"
#include "platform/network/sockets/winsock.h"

namespace plx::platform::detail {

// False for a null address, another family or a length too short for its family.
bool endpoint_of(const sockaddr* address, int length, net_endpoint* out);
// Whether the process has started Windows Sockets; WSANOTINITIALISED as the last error when it has not.
bool winsock_started();
// The bytes written, or -1 when `room` is too small.
int sockaddr_of(const net_endpoint& e, sockaddr* out, int room);

}  // namespace plx::platform::detail
