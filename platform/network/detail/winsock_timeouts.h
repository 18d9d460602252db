// The send and receive time limits of the machine's sockets (SO_SNDTIMEO, SO_RCVTIMEO), in machine
// milliseconds per socket; 0 means none. Dropped when the socket closes.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>

namespace plx::platform::detail {

std::uint32_t socket_timeout(long long socket, bool receive);
void set_socket_timeout(long long socket, bool receive, std::uint32_t machine_ms);
void forget_socket_timeouts(long long socket);

}  // namespace plx::platform::detail
