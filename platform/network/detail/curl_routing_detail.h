// The address map applied to one libcurl socket address, for the machine's own libcurl users (the WinHTTP
// stand-in) that keep an open-socket callback of their own.
//
// Thread safety: any thread.
#pragma once

#include "platform/network/detail/host_sockets.h"

struct curl_sockaddr;

namespace plx::platform::detail {

// Rewrites `address` to its mapped loopback endpoint; `named` (when given) receives the destination as asked.
// False when the destination is neither loopback nor mapped (or of an unknown family).
bool route_curl_address(curl_sockaddr* address, net_endpoint* named);

}  // namespace plx::platform::detail
