// A TCP socket bound to an ephemeral port of 127.0.0.1, for the test servers that need a port before
// they (or a program they start) listen on it.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>

namespace plx::testing::net {

// The bound socket's descriptor (not listening), its port in `port`; -1 when no port could be bound.
int bind_loopback_port(std::uint16_t* port);

}  // namespace plx::testing::net
