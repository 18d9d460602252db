#include "tests/support/network/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace plx::testing::net {

namespace {

int bind_loopback(int type, std::uint16_t port, std::uint16_t* bound) {
  const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    ::close(s);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return s;
}

}  // namespace

wake_pipe::wake_pipe() {
  if (::pipe(fds_) != 0) throw std::runtime_error("wake_pipe: no pipe");
}

wake_pipe::~wake_pipe() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void wake_pipe::wake() const {
  const char byte = 0;
  (void)!::write(fds_[1], &byte, 1);
}

void wake_pipe::drain() const {
  // The pipe is blocking, so drain only after the poll reports data; one call takes at most 64
  // bytes.
  char bytes[64];
  (void)!::read(fds_[0], bytes, sizeof bytes);
}

int bind_loopback_port(std::uint16_t* port) { return bind_loopback(SOCK_STREAM, 0, port); }

int bind_loopback_udp(std::uint16_t port, std::uint16_t* bound) { return bind_loopback(SOCK_DGRAM, port, bound); }

}  // namespace plx::testing::net
