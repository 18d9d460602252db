/*
 * Answers UDP requests from one worker thread that sleeps in poll on the main socket and a wake
 * pipe. For each datagram it records the bytes and copies the script under the lock, then waits
 * and sends with the lock released, so a delayed reply does not hold up set_script or requests. A
 * request is recorded before its reply goes out, which lets a test see one that is answered late
 * or not at all. The destructor sets the stop flag, wakes the thread and joins it before the
 * sockets close.
 */
#include "tests/support/network/ntp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/network/loopback_port.h"

namespace plx::testing::net {

namespace {

int loopback_socket(std::uint16_t* port) {
  const int s = bind_loopback_udp(0, port);
  if (s < 0) throw std::runtime_error("ntp_responder: no socket");
  return s;
}

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // Network byte order: 0x01020304 is stored as 01 02 03 04. The caller keeps at + 3 inside the
  // vector.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

ntp_responder::ntp_responder() {
  std::uint16_t other_port = 0;
  socket_ = loopback_socket(&port_);
  other_socket_ = loopback_socket(&other_port);
  // Started last, because run() uses both sockets without the lock.
  thread_ = std::thread([this] { run(); });
}

ntp_responder::~ntp_responder() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.wake();
  thread_.join();
  ::close(socket_);
  ::close(other_socket_);
}

std::string ntp_responder::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

void ntp_responder::set_script(const script& s) {
  std::lock_guard guard(lock_);
  script_ = s;
}

std::vector<std::vector<std::uint8_t>> ntp_responder::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

bool ntp_responder::wait_for_requests(std::size_t count, int real_ms) const {
  std::unique_lock guard(lock_);
  return arrived_.wait_for(guard, std::chrono::milliseconds(real_ms), [&] { return requests_.size() >= count; });
}

void ntp_responder::run() {
  for (;;) {
    pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    {
      std::lock_guard guard(lock_);
      if (stopping_) return;
    }
    if ((waits[0].revents & POLLIN) == 0) continue;
    std::vector<std::uint8_t> request(512);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) continue;
    request.resize(static_cast<std::size_t>(got));
    script s;
    {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
      s = script_;
    }
    arrived_.notify_all();
    if (s.how == mode::silence) continue;
    if (s.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
    std::vector<std::uint8_t> reply(48, 0);
    reply[0] = 0x0C;  // version 1, mode 4 (server)
    reply[1] = 1;
    put32(reply, 32, s.receive_seconds);
    put32(reply, 36, s.receive_fraction);
    put32(reply, 40, s.transmit_seconds);
    put32(reply, 44, s.transmit_fraction);
    // Cuts off bytes 40 to 47, the transmit timestamp just written.
    if (s.how == mode::short_reply) reply.resize(40);
    const int sender = s.how == mode::other_port ? other_socket_ : socket_;
    ::sendto(sender, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace plx::testing::net
