// Crypt32's certificate chains over the machine's chain judgement (detail/certificate_judge.h).
#include <string>
#include <vector>

#include "platform/crypto/crypto_chains.h"
#include "platform/crypto/crypto_stores.h"
#include "platform/crypto/detail/certificate_judge.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace {

// The chain context and everything it points to, in one block.
struct chain_block {
  CERT_CHAIN_CONTEXT context{};
  CERT_SIMPLE_CHAIN simple{};
  PCERT_SIMPLE_CHAIN simple_pointer = nullptr;
  std::vector<CERT_CHAIN_ELEMENT> elements;
  std::vector<PCERT_CHAIN_ELEMENT> element_pointers;
  std::vector<std::vector<std::uint8_t>> der;  // end certificate first
  bool untrusted = false;
  bool expired = false;
};

chain_block* block_of(PCCERT_CHAIN_CONTEXT chain) {
  return reinterpret_cast<chain_block*>(const_cast<CERT_CHAIN_CONTEXT*>(chain));
}

}  // namespace

BOOL WINAPI CertGetCertificateChain(HCERTCHAINENGINE, PCCERT_CONTEXT certificate, LPFILETIME, HCERTSTORE additional_store,
                                    CERT_CHAIN_PARA*, DWORD, LPVOID, PCCERT_CHAIN_CONTEXT* chain) {
  if (!certificate || !chain) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::vector<std::uint8_t>> offered{
      std::vector<std::uint8_t>(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded)};
  // The additional store and the certificate's own store offer the intermediates; roots come from the machine.
  for (HCERTSTORE store : {additional_store, certificate->hCertStore}) {
    for (auto& der : plx::platform::detail::store_certificates(store)) offered.push_back(std::move(der));
  }
  const auto verdict = plx::platform::detail::judge_chain(offered, {});
  auto* b = new chain_block;
  b->der = verdict.chain;
  b->untrusted = verdict.untrusted;
  b->expired = verdict.expired;
  DWORD errors = 0;
  if (verdict.untrusted) errors |= CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;
  if (verdict.expired) errors |= CERT_TRUST_IS_NOT_TIME_VALID;
  b->elements.resize(b->der.size());
  for (std::size_t i = 0; i < b->der.size(); ++i) {
    CERT_CHAIN_ELEMENT& e = b->elements[i];
    e.cbSize = sizeof(e);
    e.pCertContext = CertCreateCertificateContext(X509_ASN_ENCODING, b->der[i].data(), static_cast<DWORD>(b->der[i].size()));
    // The element that carries the fault: the last one for an untrusted root, the end certificate for time.
    if (verdict.untrusted && i + 1 == b->der.size()) e.TrustStatus.dwErrorStatus |= CERT_TRUST_IS_UNTRUSTED_ROOT;
    if (verdict.expired && i == 0) e.TrustStatus.dwErrorStatus |= CERT_TRUST_IS_NOT_TIME_VALID;
  }
  for (auto& e : b->elements) b->element_pointers.push_back(&e);
  b->simple.cbSize = sizeof(b->simple);
  b->simple.TrustStatus.dwErrorStatus = errors;
  b->simple.cElement = static_cast<DWORD>(b->elements.size());
  b->simple.rgpElement = b->element_pointers.data();
  b->simple_pointer = &b->simple;
  b->context.cbSize = sizeof(b->context);
  b->context.TrustStatus.dwErrorStatus = errors;
  b->context.cChain = 1;
  b->context.rgpChain = &b->simple_pointer;
  *chain = &b->context;
  SetLastError(0);
  return TRUE;
}

void WINAPI CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain) {
  if (!chain) return;
  chain_block* b = block_of(chain);
  for (auto& e : b->elements) CertFreeCertificateContext(e.pCertContext);
  delete b;
}

BOOL WINAPI CertVerifyCertificateChainPolicy(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain, CERT_CHAIN_POLICY_PARA* parameters,
                                             CERT_CHAIN_POLICY_STATUS* status) {
  if (policy != CERT_CHAIN_POLICY_SSL || !chain || !status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const chain_block* b = block_of(chain);
  status->dwError = 0;
  status->lChainIndex = -1;
  status->lElementIndex = -1;
  std::string name;
  if (parameters && parameters->pvExtraPolicyPara) {
    const auto* ssl = static_cast<const SSL_EXTRA_CERT_CHAIN_POLICY_PARA*>(parameters->pvExtraPolicyPara);
    if (ssl->pwszServerName) name = plx::platform::to_utf8(ssl->pwszServerName);
  }
  if (b->untrusted) {
    status->dwError = CERT_E_UNTRUSTEDROOT;
    status->lChainIndex = 0;
    status->lElementIndex = static_cast<LONG>(b->der.size()) - 1;
  } else if (b->expired) {
    status->dwError = CERT_E_EXPIRED;
    status->lChainIndex = 0;
    status->lElementIndex = 0;
  } else if (!name.empty() && !b->der.empty() && plx::platform::detail::judge_chain({b->der.front()}, name).wrong_name) {
    status->dwError = CERT_E_CN_NO_MATCH;
    status->lChainIndex = 0;
    status->lElementIndex = 0;
  }
  return TRUE;
}
