// JWS documents for the tests (the JSON serialisation with one or more signatures), built from the test PKI.
//
// Test tooling; pure functions, any thread.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pki/test_pki.h"

namespace plx::testing::pki {

struct jws_signature {
  std::string protected_header;  // base64url text
  std::string signature;         // base64url text
  std::string headers;           // the JSON text of "headers"; empty: no member
};

// The protected header {"alg": alg, "x5c": [signer, intermediates...]} as base64url text.
std::string protected_header(const std::string& alg, const std::vector<const identity*>& x5c);
// RS256 of "<protected>.<payload>" with the signer's key.
jws_signature sign(const std::string& payload_b64, const identity& signer, const std::vector<const identity*>& chain_after,
                   const std::string& alg = "RS256");
// {"payload": ..., "signatures": [...]}.
std::string jws_document(const std::string& payload_b64, const std::vector<jws_signature>& signatures);

}  // namespace plx::testing::pki
