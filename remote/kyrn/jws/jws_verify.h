// Verification of JWS-signed JSON (the JSON serialisation of RFC 7515 with one or more signatures): the
// RS256 signature of each, the signer's X.509 chain up to one given root, an optional RFC 3161 time-stamp
// ("encTS") that fixes the time the chain is judged at, and the revocation of the signer (revocation.h).
// Failures are plx::exceptions::error with the codes and texts docs/formats/kyrn-signed-data.md lists.
//
// Threading: any thread; nothing is kept between calls except the CRL caches (crl_cache.h).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/kyrn/jws/jws_log.h"

namespace plx::jwsutils {

// Seconds since 1970 (UTC), or -1 for the current time.
inline constexpr std::int64_t k_now = -1;

// Verifies every signature of the JWS JSON `text` against `root_pem` and returns the decoded payload.
Json::Value DecodeAndVerify(std::string_view text, const std::string& root_pem, const Logger& logger);

// One signature: the base64url texts as they stand in the document.
void VerifySignature(const std::string& protected_header, const std::string& payload, const std::string& signature,
                     const std::string& root_pem, std::int64_t verification_time, const Logger& logger);

// Verifies the chain (signer first, then intermediates in any order) up to `root_pem` at the time given. When
// `issuer_pem` is given it receives the signer's issuer as verified (an intermediate or the root).
void VerifyCertificateChain(const std::vector<std::string>& chain_pems, const std::string& root_pem,
                            std::int64_t verification_time, std::string* issuer_pem = nullptr);

}  // namespace plx::jwsutils
