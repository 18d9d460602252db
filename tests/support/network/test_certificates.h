// Certificates for the tests' TLS servers, made with OpenSSL when first asked for: a test certificate authority
// and P-256 server certificates it signs for the test names ("*.dorad.test", "dorad.test", "localhost") and the
// addresses 127.0.0.1 and ::1, plus a wrong-name one (only "other.test"), an expired one and an untrusted one
// (signed by a second authority that no machine trusts), and one signed by an intermediate authority below the
// test authority, the remote-configuration service's (its name and documentation addresses), and one signed by
// the collector's pinned test root of tests/keys. The authority goes only into a test machine's
// "network.trusted_roots", never into the host's store.
//
// Thread safety: `test_certificates()` may be called from any thread; the set never changes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plx::testing::net {

struct tls_identity {
  std::string certificate_pem;
  std::string key_pem;
};

struct certificate_set {
  std::string authority_pem;
  tls_identity good;
  tls_identity wrong_name;
  tls_identity expired;
  tls_identity untrusted;
  std::string untrusted_authority_pem;  // the second authority, which signed `untrusted`
  std::string intermediate_pem;         // an authority below the test authority
  tls_identity behind_intermediate;     // signed by that intermediate authority
  // The remote-configuration service: "corvil.dorad.test", 192.0.2.10, 192.0.2.11, 2001:db8::10 and the loopback.
  tls_identity corvil;
  // The test names signed by the collector's pinned test root (tests/keys/pin-root-1, pin 1 of the key file).
  std::string pinned_authority_pem;
  tls_identity pinned;
};

const certificate_set& test_certificates();

// Writes the authority into `machine_root`/`relative` and returns `relative`, the text for
// "network.trusted_roots".
std::string install_test_authority(const std::filesystem::path& machine_root, const std::string& relative = "roots/test-ca.pem");

// Writes `pem` into `machine_root`/`relative` and returns `relative`.
std::string install_authority(const std::filesystem::path& machine_root, const std::string& relative,
                              const std::string& pem);

// The DER bytes of the first certificate of a PEM text.
std::vector<unsigned char> der_of(const std::string& pem);

}  // namespace plx::testing::net
