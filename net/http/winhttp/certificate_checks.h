// Checks of a server certificate made by the WinHTTP message handlers: the system's SSL chain policy for a
// host name, and the root pin of the services that chain to known roots. The pinned digests (the SHA-256 of
// the root certificates' bytes in lower-case hexadecimal) are built in from the key file's pin lines
// (docs/formats/key-file.md) and may be replaced.
//
// Threading: any thread; the pin table is replaced under the task library's lock for atomic shared pointers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/crypto_chains.h"

namespace plx::net {

// The SSL chain policy's verdict on a built chain for a server named `host`: 0 valid, else the policy's error
// (or the failure of the check itself).
DWORD SslPolicyError(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host);
// True when the certificate chains to a trusted root and is valid for `host` under the SSL chain policy.
bool IsCertificateValidForHost(PCCERT_CONTEXT certificate, const std::wstring& host);
// True when the certificate's chain is trusted and ends in a root whose digest is in the pin table.
bool IsPinnedRootChain(PCCERT_CONTEXT certificate);

// The pinning check as a certificate validator of the HTTP client (HttpClient::SetCertificateValidator): a
// missing certificate, a chain that cannot be built or has a trust error, or a root outside the pin table
// is refused.
struct CertificatePinningValidator {
  bool operator()(PCCERT_CONTEXT certificate) const { return IsPinnedRootChain(certificate); }
};

// The four digests of the key file the build used (pin_table.cmake).
std::vector<std::string> BuiltInPinnedRootDigests();
std::shared_ptr<const std::vector<std::string>> GetPinnedRootDigests();
void SetPinnedRootDigests(std::vector<std::string> digests);

}  // namespace plx::net
