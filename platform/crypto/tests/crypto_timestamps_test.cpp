// The time-stamp check: a token of a trusted authority gives its time over the data it stamps; other data, an
// authority the machine does not trust, a broken signature and bytes that are no token fail with their codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/crypto_timestamps.h"
#include "platform/base/errors.h"
#include "tests/support/network_fixture.h"
#include "tests/support/pki/test_pki.h"

namespace {

namespace pki = plx::testing::pki;

class CryptoTimestamps : public plx::testing::network_test {
 protected:
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["network"]["trusted_roots"].append("roots/pki-timestamp-root.pem");
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    pki::install_timestamp_root(machine().root());
  }
};

// The context of a check of `token` over `data`, or null with the last error.
PCRYPT_TIMESTAMP_CONTEXT check(const std::string& token, const std::string& data, PCCERT_CONTEXT* signer = nullptr) {
  PCRYPT_TIMESTAMP_CONTEXT context = nullptr;
  const BOOL ok = CryptVerifyTimeStampSignature(reinterpret_cast<const BYTE*>(token.data()),
                                                static_cast<DWORD>(token.size()),
                                                reinterpret_cast<const BYTE*>(data.data()),
                                                static_cast<DWORD>(data.size()), nullptr, &context, signer, nullptr);
  EXPECT_EQ(ok != FALSE, context != nullptr);
  return context;
}

std::int64_t unix_seconds(const FILETIME& t) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

TEST_F(CryptoTimestamps, ATrustedTokenGivesItsTimeOverTheDataItStamps) {
  const std::int64_t when = 1700000000;  // 2023-11-14
  const std::string token = pki::make_timestamp(pki::timestamp_authority(), "abc", when);
  PCCERT_CONTEXT signer = nullptr;
  PCRYPT_TIMESTAMP_CONTEXT context = check(token, "abc", &signer);
  ASSERT_NE(context, nullptr) << std::hex << GetLastError();
  ASSERT_NE(context->pTimeStamp, nullptr);
  EXPECT_EQ(unix_seconds(context->pTimeStamp->ftTime), when);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(context->pbEncoded), context->cbEncoded), token);
  EXPECT_EQ(context->pTimeStamp->HashedMessage.cbData, 32u);
  ASSERT_NE(signer, nullptr);
  EXPECT_GT(signer->cbCertEncoded, 0u);
  CertFreeCertificateContext(signer);
  CryptMemFree(context);
  CryptMemFree(nullptr);
}

TEST_F(CryptoTimestamps, FailuresSetTheirCodes) {
  const std::string good = pki::make_timestamp(pki::timestamp_authority(), "abc", 1700000000);
  std::string broken = good;
  // The last bytes of the token are those of its signature value.
  broken[broken.size() - 5] = static_cast<char>(broken[broken.size() - 5] ^ 0x5A);
  const struct {
    const char* what;
    std::string token;
    std::string data;
    DWORD error;
  } rows[] = {
      {"other data", good, "abd", CRYPT_E_HASH_VALUE},
      {"untrusted authority", pki::make_timestamp(pki::untrusted_timestamp_authority(), "abc", 1700000000), "abc",
       CERT_E_UNTRUSTEDROOT},
      {"no token", "not a token at all", "abc", CRYPT_E_ASN1_BADTAG},
      {"empty", "", "abc", CRYPT_E_ASN1_BADTAG},
      {"broken signature", broken, "abc", NTE_BAD_SIGNATURE},
  };
  for (const auto& row : rows) {
    SetLastError(0);
    EXPECT_EQ(check(row.token, row.data), nullptr) << row.what;
    EXPECT_EQ(GetLastError(), row.error) << row.what << std::hex << " got 0x" << GetLastError();
  }
}

}  // namespace
