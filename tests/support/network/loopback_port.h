// Sockets bound to 127.0.0.1: a TCP socket on an ephemeral port, for the test servers that need a port before
// they (or a program they start) listen on it, and the UDP sockets of the loopback responders.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>

namespace plx::testing::net {

// The bound socket's descriptor (not listening), its port in `port`; -1 when no port could be bound.
int bind_loopback_port(std::uint16_t* port);
// A UDP socket bound to `port` (0: one the kernel chooses), the port bound in `bound`; -1 on failure.
int bind_loopback_udp(std::uint16_t port, std::uint16_t* bound);

// The pipe that wakes a responder's thread from its poll: wake() writes a byte, fd() is polled.
class wake_pipe {
 public:
  wake_pipe();
  ~wake_pipe();
  wake_pipe(const wake_pipe&) = delete;
  wake_pipe& operator=(const wake_pipe&) = delete;
  void wake() const;
  // Takes the waiting bytes.
  void drain() const;
  int fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace plx::testing::net
