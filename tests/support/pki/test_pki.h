// A PKI for the tests of signed JSON data, made with OpenSSL when first asked for: the project's two JWS
// roots (tests/keys), an intermediate authority below each, an authority nobody trusts, a time-stamp root (for
// a machine's "network.trusted_roots") with its time-stamping authority and one that no machine trusts; and,
// on request, signer certificates of one RSA key (any validity, CRL distribution points), CRLs and RFC 3161 tokens.
//
// Test tooling. The authorities never change once made; every function may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plx::testing::pki {

inline constexpr long k_day = 24 * 3600;

struct identity {
  std::string certificate_pem;
  std::string key_pem;
};

const identity& primary_root();
const identity& legacy_root();
const identity& intermediate();         // below the primary root
const identity& legacy_intermediate();  // below the legacy root
const identity& other_authority();      // self-signed, trusted nowhere
const identity& timestamp_root();
const identity& timestamp_authority();            // below timestamp_root
const identity& untrusted_timestamp_authority();  // self-signed

struct signer_request {
  const identity* issuer = nullptr;  // null: the intermediate below the primary root
  long serial = 0;                   // 0: a fresh one
  long not_before = -k_day;          // seconds from now
  long not_after = 365 * k_day;
  std::vector<std::string> crl_urls;  // full-name URIs of one distribution point; none: no extension
};
identity make_signer(const signer_request& request);

// The serial number of a certificate, as a decimal text.
std::string serial_of(const std::string& certificate_pem);

// A DER CRL of `issuer`, signed with its key, listing the serial numbers given (decimal texts).
std::string make_crl(const identity& issuer, const std::vector<std::string>& revoked);

// A DER time-stamp token of `authority` over the SHA-256 of `data`, stating `unix_time`.
std::string make_timestamp(const identity& authority, const std::string& data, std::int64_t unix_time);

// Writes the time-stamp root into `machine_root`/`relative` and returns `relative` for "network.trusted_roots".
std::string install_timestamp_root(const std::filesystem::path& machine_root,
                                   const std::string& relative = "roots/pki-timestamp-root.pem");

std::string base64(const std::string& bytes);
std::string base64url(const std::string& bytes);  // without padding
// The Base64 DER text of a PEM certificate (an "x5c" element, a root property's value).
std::string der_base64(const std::string& certificate_pem);

}  // namespace plx::testing::pki
