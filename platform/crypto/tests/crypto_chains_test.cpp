#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto/crypto_chains.h"
#include "platform/crypto/crypto_stores.h"
#include "platform/base/errors.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

namespace tn = plx::testing::net;

using tn::der_of;

// The network fixture's machine trusts the test authority.
class CryptoChains : public plx::testing::network_test {};

TEST_F(CryptoChains, TheSslPolicyJudgesTrustTimeAndName) {
  const auto& c = tn::test_certificates();
  const struct {
    const char* what;
    const std::string* pem;
    const wchar_t* name;
    DWORD trust;
    DWORD policy;
    DWORD elements;
  } rows[] = {
      {"good", &c.good.certificate_pem, L"files.dorad.test", 0, 0, 2},
      {"good, no name", &c.good.certificate_pem, nullptr, 0, 0, 2},
      {"good, address", &c.good.certificate_pem, L"127.0.0.1", 0, 0, 2},
      {"wrong name", &c.wrong_name.certificate_pem, L"files.dorad.test", 0, CERT_E_CN_NO_MATCH, 2},
      {"untrusted", &c.untrusted.certificate_pem, L"files.dorad.test", CERT_TRUST_IS_UNTRUSTED_ROOT, CERT_E_UNTRUSTEDROOT, 1},
      {"expired", &c.expired.certificate_pem, L"files.dorad.test", CERT_TRUST_IS_NOT_TIME_VALID, CERT_E_EXPIRED, 2},
      {"the authority itself", &c.authority_pem, nullptr, 0, 0, 1},
  };
  for (const auto& row : rows) {
    const std::vector<BYTE> der = der_of(*row.pem);
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_NE(certificate, nullptr) << row.what;
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &parameters, 0, nullptr, &chain)) << row.what;
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus & row.trust, row.trust) << row.what;
    if (row.trust == 0) {
      EXPECT_EQ(chain->TrustStatus.dwErrorStatus, 0u) << row.what;
    }
    ASSERT_EQ(chain->cChain, 1u);
    EXPECT_EQ(chain->rgpChain[0]->cElement, row.elements) << row.what;
    // The end certificate comes first, the root last.
    const CERT_CHAIN_ELEMENT* first = chain->rgpChain[0]->rgpElement[0];
    EXPECT_EQ(std::vector<BYTE>(first->pCertContext->pbCertEncoded,
                                first->pCertContext->pbCertEncoded + first->pCertContext->cbCertEncoded),
              der)
        << row.what;
    std::wstring name = row.name ? row.name : L"";
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = row.name ? name.data() : nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    ASSERT_TRUE(CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) << row.what;
    EXPECT_EQ(status.dwError, row.policy) << row.what;
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
  }
  EXPECT_FALSE(CertVerifyCertificateChainPolicy(reinterpret_cast<LPCSTR>(1), nullptr, nullptr, nullptr));
}

// The number of chain elements and the chain's error bits for `pem`, with `store` as the additional store.
std::pair<DWORD, DWORD> chain_of(const std::string& pem, HCERTSTORE store) {
  const std::vector<BYTE> der = der_of(pem);
  PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof(parameters);
  if (!certificate || !CertGetCertificateChain(nullptr, certificate, nullptr, store, &parameters, 0, nullptr, &chain)) {
    ADD_FAILURE() << "no chain";
    CertFreeCertificateContext(certificate);
    return {0, 0};
  }
  const std::pair<DWORD, DWORD> result{chain->rgpChain[0]->cElement, chain->TrustStatus.dwErrorStatus};
  CertFreeCertificateChain(chain);
  CertFreeCertificateContext(certificate);
  return result;
}

TEST_F(CryptoChains, AMemoryStoreOffersIntermediatesButNoTrust) {
  const auto& c = tn::test_certificates();
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_NE(store, nullptr);
  // Without its intermediate the certificate reaches no trusted root.
  EXPECT_EQ(chain_of(c.behind_intermediate.certificate_pem, store).second & CERT_TRUST_IS_UNTRUSTED_ROOT,
            CERT_TRUST_IS_UNTRUSTED_ROOT);

  const std::vector<BYTE> intermediate = der_of(c.intermediate_pem);
  PCCERT_CONTEXT added = nullptr;
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, intermediate.data(),
                                               static_cast<DWORD>(intermediate.size()), CERT_STORE_ADD_NEW, &added));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->hCertStore, store);
  CertFreeCertificateContext(added);
  EXPECT_FALSE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, intermediate.data(),
                                                static_cast<DWORD>(intermediate.size()), CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
  EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, intermediate.data(),
                                               static_cast<DWORD>(intermediate.size()), CERT_STORE_ADD_USE_EXISTING,
                                               nullptr));
  const BYTE junk[] = {1, 2, 3};
  EXPECT_FALSE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, junk, sizeof junk, CERT_STORE_ADD_ALWAYS, nullptr));
  EXPECT_EQ(GetLastError(), 0x8009310Bu);
  EXPECT_EQ(chain_of(c.behind_intermediate.certificate_pem, store), std::make_pair(DWORD{3}, DWORD{0}));

  // A root in the store completes the chain but is not trusted for being there.
  const std::vector<BYTE> other_root = der_of(c.untrusted_authority_pem);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, other_root.data(),
                                               static_cast<DWORD>(other_root.size()), CERT_STORE_ADD_ALWAYS, nullptr));
  const auto untrusted = chain_of(c.untrusted.certificate_pem, store);
  EXPECT_EQ(untrusted.first, 2u);
  EXPECT_EQ(untrusted.second & CERT_TRUST_IS_UNTRUSTED_ROOT, CERT_TRUST_IS_UNTRUSTED_ROOT);
  EXPECT_TRUE(CertCloseStore(store, 0));
  EXPECT_EQ(CertOpenStore(reinterpret_cast<LPCSTR>(10), 0, 0, 0, nullptr), nullptr);
}

}  // namespace
