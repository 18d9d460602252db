// A loopback NTP server for tests: UDP on 127.0.0.1 (a port the kernel chooses), on a thread of its own. Each
// request is kept and answered as the script says: receive and transmit timestamps (seconds and fraction), a
// processing delay, silence, a 40-byte reply, or a reply sent from another port.
//
// Thread safety: every member may be called from any thread while the responder runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/network/loopback_port.h"

namespace plx::testing::net {

class ntp_responder {
 public:
  enum class mode { answer, silence, short_reply, other_port };
  struct script {
    mode how = mode::answer;
    std::uint32_t receive_seconds = 0;
    std::uint32_t receive_fraction = 0;
    std::uint32_t transmit_seconds = 0;
    std::uint32_t transmit_fraction = 0;
    int delay_ms = 0;  // real milliseconds between the request and the reply
  };

  ntp_responder();
  ~ntp_responder();
  ntp_responder(const ntp_responder&) = delete;
  ntp_responder& operator=(const ntp_responder&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the text a machine profile's address map "network.endpoints" takes.
  std::string endpoint() const;
  void set_script(const script& s);
  // The requests received, as their bytes.
  std::vector<std::vector<std::uint8_t>> requests() const;
  // Waits until `count` requests arrived; false after `real_ms` real milliseconds.
  bool wait_for_requests(std::size_t count, int real_ms = 30000) const;

 private:
  void run();

  int socket_ = -1;
  int other_socket_ = -1;
  wake_pipe wake_;
  std::uint16_t port_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  script script_;
  std::vector<std::vector<std::uint8_t>> requests_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plx::testing::net
