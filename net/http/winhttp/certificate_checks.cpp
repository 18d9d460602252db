/*
 * Judges server certificates by building their chain with the Windows certificate API and then
 * asking one of two questions. IsCertificateValidForHost passes the chain to SslPolicyError for a
 * host name; IsPinnedRootChain hashes the chain's root and looks it up in a shared table.
 * SetPinnedRootDigests swaps the whole table, and a check already running finishes with the table
 * it loaded.
 */
#include "net/http/winhttp/certificate_checks.h"

#include <cstdint>

#include "base/crypto/sha256.h"
#include "framework/strings/hex.h"
#include "platform/windows.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::net {

namespace {

// The slot is created on first use and never deleted, so it stays usable while other static
// objects are destroyed at exit.
tasklib::atomic_shared_ptr<const std::vector<std::string>>& pins() {
  static auto* slot = new tasklib::atomic_shared_ptr<const std::vector<std::string>>(
      std::make_shared<const std::vector<std::string>>(BuiltInPinnedRootDigests()));
  return *slot;
}

struct chain_holder {
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  ~chain_holder() { CertFreeCertificateChain(chain); }
};

}  // namespace

std::shared_ptr<const std::vector<std::string>> GetPinnedRootDigests() { return pins().load(); }

void SetPinnedRootDigests(std::vector<std::string> digests) {
  pins().store(std::make_shared<const std::vector<std::string>>(std::move(digests)));
}

DWORD SslPolicyError(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host) {
  // The policy structure takes a non-const pointer, hence the copy, which must live until the call
  // returns.
  std::wstring name = host;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  // A true result only means that the check could be made; the verdict is in status.dwError. A
  // failed check without an error code becomes E_FAIL, as 0 would read as valid.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    const DWORD error = GetLastError();
    return error ? error : static_cast<DWORD>(E_FAIL);
  }
  return status.dwError;
}

bool IsCertificateValidForHost(PCCERT_CONTEXT certificate, const std::wstring& host) {
  if (!certificate) return false;
  chain_holder holder;
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof(parameters);
  // Success means that a chain was built, even one with trust errors; SslPolicyError judges those.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &parameters, 0, nullptr, &holder.chain)) {
    return false;
  }
  return SslPolicyError(holder.chain, host) == 0;
}

bool IsPinnedRootChain(PCCERT_CONTEXT certificate) {
  if (!certificate) return false;
  chain_holder holder;
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof(parameters);
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &parameters, CERT_CHAIN_CACHE_END_CERT, nullptr,
                               &holder.chain)) {
    return false;
  }
  if (holder.chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) return false;
  const auto table = GetPinnedRootDigests();
  for (DWORD i = 0; i < holder.chain->cChain; ++i) {
    const CERT_SIMPLE_CHAIN* simple = holder.chain->rgpChain[i];
    // An empty chain is skipped before the index below is formed, since cElement - 1 would wrap
    // round from 0.
    if (simple->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR || simple->cElement == 0) continue;
    // Elements run from the server's certificate to the root: with three elements the root is at
    // index 2.
    const CERT_CHAIN_ELEMENT* root = simple->rgpElement[simple->cElement - 1];
    if (root->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR || !root->pCertContext) continue;
    std::uint8_t digest[32];
    // The hash covers the whole encoded certificate, so a root issued anew with the same key needs
    // a new pin.
    root::sha256_compute(root->pCertContext->pbCertEncoded, root->pCertContext->cbCertEncoded, digest);
    const std::string text = strings::BytesToHex(digest, sizeof(digest), true, {});
    for (const std::string& pin : *table) {
      // The comparison is exact, so replacement digests must be in lower case too; an empty table
      // refuses every certificate.
      if (pin == text) return true;
    }
  }
  return false;
}

}  // namespace plx::net
