// The machine's trusted roots: the certificate authorities that TLS peers of the machine's programs are checked
// against, from the profile's "network.trusted_roots" (PEM files below the machine root). The host's own store
// is never used.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace plx::platform {

// The PEM text of the listed files, in order; empty when none is listed or readable.
std::string trusted_roots_pem();

}  // namespace plx::platform
