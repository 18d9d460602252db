// A loopback DNS server for tests: UDP on 127.0.0.1 (a port the kernel chooses, or a given one), on a thread of
// its own, answering from a zone of A, AAAA and CNAME records (names without regard to case; a CNAME chain is
// answered with its aliases and the addresses at its end). Per-name faults stand for a broken world: a name
// error, a server failure, silence, a late answer (held until the test releases it) or a malformed answer.
// Strict: a query for a name it was not told about is answered with "refused" and kept as unexpected.
//
// Thread safety: every member may be called from any thread while the responder runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/network/loopback_port.h"

namespace plx::testing::net {

class dns_responder {
 public:
  enum class fault { none, name_error, server_failure, silence, late, malformed };

  struct query {
    std::string name;
    std::uint16_t type = 0;
  };

  explicit dns_responder(std::uint16_t port = 0);
  ~dns_responder();
  dns_responder(const dns_responder&) = delete;
  dns_responder& operator=(const dns_responder&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the text a machine profile's address map "network.endpoints" takes.
  std::string endpoint() const;

  void add_a(const std::string& name, const std::string& address);
  void add_aaaa(const std::string& name, const std::string& address);
  void add_cname(const std::string& name, const std::string& target);
  void set_fault(const std::string& name, fault f);

  // Answers every held late query now (and any later one at once).
  void release_late();
  // Waits until `count` queries for `name` arrived (of any type); false after `real_ms` real milliseconds.
  bool wait_for_queries(const std::string& name, std::size_t count, int real_ms = 30000);

  // The IPv4 addresses (dotted texts) the zone holds for `name` itself; no query is counted.
  std::vector<std::string> addresses_of(const std::string& name) const;

  std::vector<query> queries() const;
  std::vector<query> unexpected() const;
  std::size_t count(const std::string& name, std::uint16_t type) const;
  // The wire answer to a query, as the responder builds it (for the DNS-over-HTTPS front); empty when the
  // name is silent or late.
  std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& request, bool record = true);

 private:
  struct record {
    std::uint16_t type;
    std::vector<std::uint8_t> data;  // address bytes, or the target name as text
  };
  void run();
  std::vector<std::uint8_t> build(std::uint16_t id, const std::string& name, std::uint16_t type,
                                  std::uint16_t klass, fault f);

  int socket_ = -1;
  wake_pipe wake_;
  std::uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::multimap<std::string, record> zone_;
  std::map<std::string, fault> faults_;
  std::vector<query> queries_;
  std::vector<query> unexpected_;
  bool late_released_ = false;
  struct held {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> from;
  };
  std::vector<held> held_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plx::testing::net
