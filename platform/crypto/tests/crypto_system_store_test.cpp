// The local machine's system certificate stores: what is added lands where Windows keeps it and is there
// for the next opening, an identical certificate is reused, enumeration walks every certificate once, and
// names or locations the machine has no store for are refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crypto/crypto_stores.h"
#include "platform/crypto/crypto_chains.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/test_certificates.h"

namespace {

namespace tn = plx::testing::net;

constexpr DWORD kMachine = CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_DEFER_CLOSE_UNTIL_LAST_FREE_FLAG;

std::vector<std::vector<BYTE>> Enumerate(HCERTSTORE store) {
  std::vector<std::vector<BYTE>> out;
  PCCERT_CONTEXT c = nullptr;
  while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) {
    out.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
  }
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
  return out;
}

class SystemStores : public plx::testing::machine_test {};

TEST_F(SystemStores, AddedCertificatesPersistWhereWindowsKeepsThem) {
  const std::vector<BYTE> first = tn::der_of(tn::test_certificates().authority_pem);
  const std::vector<BYTE> second = tn::der_of(tn::test_certificates().intermediate_pem);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0, kMachine, L"Root");
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(Enumerate(store).empty());
  for (const auto* der : {&first, &second, &first}) {
    PCCERT_CONTEXT added = nullptr;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der->data(), static_cast<DWORD>(der->size()),
                                                 CERT_STORE_ADD_USE_EXISTING, &added));
    EXPECT_EQ(added->hCertStore, store);
    CertFreeCertificateContext(added);
  }
  // Bytes after the encoding are not part of the certificate: it is found as the same one.
  std::vector<BYTE> trailing = first;
  trailing.insert(trailing.end(), {'P', 'L', 'X', 0, 1, 2});
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, trailing.data(),
                                               static_cast<DWORD>(trailing.size()), CERT_STORE_ADD_USE_EXISTING, nullptr));
  EXPECT_EQ(Enumerate(store), (std::vector<std::vector<BYTE>>{first, second}));
  EXPECT_TRUE(CertCloseStore(store, 0));

  // One key per certificate under the store's Certificates key; the next opening finds both.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SystemCertificates\\Root\\Certificates", 0,
                          KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  DWORD subkeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(subkeys, 2u);
  wchar_t name[256];
  DWORD chars = 256;
  ASSERT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(chars, 40u) << "an upper-case SHA-1 in hexadecimal";
  DWORD bytes = 0;
  ASSERT_EQ(RegGetValueW(key, name, L"Blob", RRF_RT_REG_BINARY, nullptr, nullptr, &bytes), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(bytes == first.size() + 12 || bytes == second.size() + 12);

  store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0, kMachine, L"root");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Enumerate(store).size(), 2u);
  CertCloseStore(store, 0);
  store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0, kMachine, L"CA");
  EXPECT_TRUE(Enumerate(store).empty()) << "stores are apart";
  CertCloseStore(store, 0);
}

TEST_F(SystemStores, StoresTheMachineHasNotAreRefused) {
  struct Case {
    DWORD flags;
    const wchar_t* name;
    DWORD error;
  };
  const Case cases[] = {
      {0x00010000, L"Root", ERROR_CALL_NOT_IMPLEMENTED},  // the current user's
      {kMachine, nullptr, ERROR_INVALID_PARAMETER},
      {kMachine, L"", ERROR_INVALID_PARAMETER},
      {kMachine, L"Root\\..\\x", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING, 0, c.flags, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
