// Tests against the network of a simulated machine. A `network_test` starts the loopback DNS responders before
// its machine is made and points the machine at them: "network.dns_servers" names the machine's resolver
// 192.0.2.53, and the address map "network.endpoints" sends it and the stand-in for the public resolvers (198.51.100.53)
// to the two responders; a strict update server listens on the loopback. At the end, a query the responders were
// not told about, or a request the server did not expect or missed, fails the test. The machine trusts the test
// certificate authority ("network.trusted_roots"), so HTTPS servers with the test certificates are trusted.
//
// Thread safety: as machine_test; the responders themselves may be used from any thread.
#pragma once

#include <memory>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/network/dns_responder.h"
#include "tests/support/network/update_server.h"

namespace plx::testing {

inline constexpr const char* k_machine_dns_server = "192.0.2.53";
inline constexpr const char* k_public_dns_server = "198.51.100.53";

// Fails the current test for every query `responder` did not expect.
void expect_no_unexpected_queries(const net::dns_responder& responder, const std::string& what);

// Stops `server` and fails the current test for every undeclared request and every declared one that did not
// come as often as declared.
void expect_server_satisfied(net::update_server& server);

// Adds the network section to `p`: the machine's DNS server and the two endpoints.
void point_profile_at(platform::machine_profile& p, const net::dns_responder& machine_dns,
                      const net::dns_responder& public_dns);

class network_test : public machine_test {
 protected:
  // Override for another time scale (1: real time).
  virtual double scale() const { return 1; }
  // Override for another Windows version and the like; the network section is added afterwards.
  virtual platform::machine_profile base_profile() const { return {}; }

  platform::machine_profile profile() const override;
  void SetUp() override;
  void TearDown() override;

  net::dns_responder& dns() { return *dns_; }
  net::dns_responder& public_dns() { return *public_dns_; }
  // For profiles that send further resolver addresses to the stand-in of the public resolvers.
  const net::dns_responder& public_dns() const { return *public_dns_; }
  net::update_server& server() { return *server_; }

 private:
  std::unique_ptr<net::dns_responder> dns_ = std::make_unique<net::dns_responder>();
  std::unique_ptr<net::dns_responder> public_dns_ = std::make_unique<net::dns_responder>();
  std::unique_ptr<net::update_server> server_ = std::make_unique<net::update_server>();
};

}  // namespace plx::testing
