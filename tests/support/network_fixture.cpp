// The network fixture of the tests (see network_fixture.h).
#include "tests/support/network_fixture.h"

namespace plx::testing {

namespace {

constexpr const char* k_test_authority = "roots/test-ca.pem";

}  // namespace

void expect_no_unexpected_queries(const net::dns_responder& responder, const std::string& what) {
  for (const auto& q : responder.unexpected()) {
    ADD_FAILURE() << what << " got an unexpected query for '" << q.name << "' (type " << q.type << ")";
  }
}

void expect_server_satisfied(net::update_server& server) {
  server.stop();
  for (const auto& failure : server.failures()) ADD_FAILURE() << "update server: " << failure;
}

void point_profile_at(platform::machine_profile& p, const net::dns_responder& machine_dns,
                      const net::dns_responder& public_dns) {
  Json::Value& network = p.document["network"];
  network["dns_servers"] = Json::Value(Json::arrayValue);
  network["dns_servers"].append(k_machine_dns_server);
  network["endpoints"][k_machine_dns_server] = machine_dns.endpoint();
  network["endpoints"][k_public_dns_server] = public_dns.endpoint();
}

platform::machine_profile network_test::profile() const {
  platform::machine_profile p = base_profile();
  p.time_scale = scale();
  point_profile_at(p, *dns_, *public_dns_);
  p.document["network"]["trusted_roots"].append(k_test_authority);
  return p;
}

void network_test::SetUp() {
  machine_test::SetUp();
  net::install_test_authority(machine().root(), k_test_authority);
}

void network_test::TearDown() {
  machine_test::TearDown();
  expect_server_satisfied(*server_);
  expect_no_unexpected_queries(*dns_, "the machine's DNS server");
  expect_no_unexpected_queries(*public_dns_, "the public DNS server");
}

}  // namespace plx::testing
