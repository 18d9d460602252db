// Judges a server's certificate chain as the machine's TLS does: against the machine's trusted roots (never the
// host's store), with the chain's own intermediates, the validity dates at the machine's time and, when a name
// is given, the certificate's names (DNS names with one leading wildcard label, or the address for an address
// literal). Revocation is not checked.
//
// Thread safety: may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::platform::detail {

struct chain_verdict {
  bool malformed = false;   // the end certificate could not be read
  bool untrusted = false;   // no chain to a trusted root
  bool expired = false;     // a certificate of the chain is outside its validity at the machine's time
  bool wrong_name = false;  // the end certificate is not for the name
  std::vector<std::vector<std::uint8_t>> chain;  // DER, end certificate first, as far as it was built
};

// `chain[0]` is the end certificate, the rest are intermediates offered with it. An empty `name` skips the name
// check.
chain_verdict judge_chain(const std::vector<std::vector<std::uint8_t>>& chain, const std::string& name);

}  // namespace plx::platform::detail
