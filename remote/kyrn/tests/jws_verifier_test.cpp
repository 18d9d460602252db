// JWS verification as one table over the test PKI's documents (signature, chain, time-stamp and the errors of
// each step), the verifier's two roots and where it takes them from, and the embedded-signature checks of files
// and memory blocks.
#include "remote/kyrn/jws/branding_data_verifier.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <functional>
#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "platform/crypto/crypto_timestamps.h"
#include "remote/kyrn/jws/jws_verify.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/tests/fixtures/kyrn_pki_fixture.h"

// Tests signed documents on three levels. The free functions are run against the test PKI's
// primary root, with one table row for each way to pass or fail. The verifier object is then
// checked for the order in which it tries its two roots and for where it gets them, mostly by
// reading its log lines. Last come files and memory blocks with an embedded signature. Since the
// log accumulates during a test, it is cleared before a step whose lines are compared.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

using testing::pki_test;
namespace pki = plx::testing::pki;

class Jws : public pki_test {};

// Puts the text into the headers as it stands, so a row can pass something that is not an object.
// The signature is taken by value, which lets several rows start from the same one.
std::string with_headers(pki::jws_signature s, const std::string& headers) {
  s.headers = headers;
  return pki::jws_document(pki_test::payload(), {s});
}

void clear_calls() {
  // The recorded calls are shared with whatever thread logs, so clearing them needs their lock.
  const std::lock_guard<std::mutex> guard(log::testing::calls_lock());
  log::testing::calls().clear();
}

// Builds {"encTS":"<token>"} with a token made over the given text at the given time. To count for
// a signature, the text must be that signature's own string; the table also passes another text on
// purpose.
std::string stamped(const std::string& over, std::int64_t at) {
  return R"({"encTS":")" + pki::base64url(pki::make_timestamp(pki::timestamp_authority(), over, at)) + R"("})";
}

TEST_F(Jws, DocumentsVerifyOrFailWithTheCodeOfTheirStep) {
  const std::int64_t now = std::time(nullptr);
  const pki::identity good = pki::make_signer({});
  pki::signer_request old;
  // Valid from 30 days ago until yesterday. A stamp from 10 days ago falls inside that span, so
  // the same certificate passes with the stamp and fails without it.
  old.not_before = -30 * pki::k_day;
  old.not_after = -pki::k_day;
  const pki::identity expired = pki::make_signer(old);
  pki::signer_request legacy_request;
  // Issued below the legacy intermediate, while the table verifies against the primary root, so
  // its chain cannot be completed.
  legacy_request.issuer = &pki::legacy_intermediate();
  const pki::identity legacy = pki::make_signer(legacy_request);
  const std::string p = payload();
  const auto good_signature = pki::sign(p, good, {&pki::intermediate()});
  const auto expired_signature = pki::sign(p, expired, {&pki::intermediate()});
  // Encoded and later signed properly, so the signature holds and only the parsing of the payload
  // can fail.
  const std::string not_json_payload = pki::base64url("{not json");
  // The header names the accepted algorithm but brings no certificates. The row expects 1168 and
  // not the signature error 14, so the certificate list is looked at first.
  pki::jws_signature missing_x5c{pki::base64url(R"({"alg":"RS256"})"), good_signature.signature, {}};

  // A marker and not an expected code: rows carrying it only require some positive number, which
  // leaves the exact chain error open.
  const int chain = -2;  // any verification error number of OpenSSL's
  // Some rows differ in one detail. The re-encoded payload has one extra space: equal JSON, but
  // the signature covers the encoded text. Headers that are no object, or an empty encTS, count as
  // no stamp and end as expired, whereas a stamp over the wrong text is an error of its own. One
  // bad signature among two fails the whole document.
  const struct {
    const char* what;
    std::string text;
    int code;  // 0: verifies
    const char* message;
  } rows[] = {
      {"one signature", signed_by(good, pki::intermediate()), 0, ""},
      {"two signatures", pki::jws_document(p, {good_signature, pki::sign(p, pki::make_signer({}), {&pki::intermediate()})}),
       0, ""},
      {"the second under another root",
       pki::jws_document(p, {good_signature, pki::sign(p, legacy, {&pki::legacy_intermediate()})}), chain,
       "Certificate chain validation error"},
      {"expired, stamped while valid",
       with_headers(expired_signature, stamped(expired_signature.signature, now - 10 * pki::k_day)),
       0, ""},
      {"expired", pki::jws_document(p, {expired_signature}), X509_V_ERR_CERT_HAS_EXPIRED,
       "Certificate chain validation error"},
      {"expired, headers no object", with_headers(expired_signature, R"("x")"), X509_V_ERR_CERT_HAS_EXPIRED,
       "Certificate chain validation error"},
      {"expired, empty encTS", with_headers(expired_signature, R"({"encTS":""})"), X509_V_ERR_CERT_HAS_EXPIRED,
       "Certificate chain validation error"},
      {"stamp over another text",
       with_headers(expired_signature, stamped("another text", now - 10 * pki::k_day)),
       static_cast<int>(CRYPT_E_HASH_VALUE), "Failed to verify timestamp"},
      {"RS512", pki::jws_document(p, {pki::sign(p, good, {&pki::intermediate()}, "RS512")}), 50,
       "Current Library only supports RS256"},
      {"rs256", pki::jws_document(p, {pki::sign(p, good, {&pki::intermediate()}, "rs256")}), 50,
       "Current Library only supports RS256"},
      {"no x5c", pki::jws_document(p, {missing_x5c}), 1168, "alg is not an array object or empty"},
      {"re-encoded payload", pki::jws_document(pki::base64url(R"({"brand": "partner","n":1})"), {good_signature}), 14,
       "Signature verification failed"},
      {"signed payload that is no JSON",
       pki::jws_document(not_json_payload, {pki::sign(not_json_payload, good, {&pki::intermediate()})}), 13,
       "Invalid Payload"},
      {"no payload", R"({"signatures":[{}]})", 1168, "Payload is Empty"},
      {"no signatures", R"({"payload":"e30","signatures":[]})", 1168, "signatures is not an array object or empty"},
      {"signatures no array", R"({"payload":"e30","signatures":{}})", 1168,
       "signatures is not an array object or empty"},
      {"no JSON", "not json", 13, "Invalid Payload"},
      {"protected header no JSON", R"({"payload":"e30","signatures":[{"protected":"bm90","signature":"eA"}]})", -1,
       "Invalid protected headers"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      const Json::Value value = jwsutils::DecodeAndVerify(row.text, pki::primary_root().certificate_pem, nullptr);
      // Reached only when verification returned, so a row that should have failed is caught here
      // by its nonzero code.
      EXPECT_EQ(row.code, 0);
      EXPECT_EQ(value["brand"].asString(), "partner");
    } catch (const plx::exceptions::error& e) {
      // Rows meant to verify have an empty message, so an unexpected exception fails here and
      // shows its text.
      EXPECT_STREQ(e.what(), row.message);
      if (row.code == chain) {
        EXPECT_GT(e.code(), 0);
      } else {
        EXPECT_EQ(e.code(), row.code);
      }
    }
  }
}

TEST_F(Jws, TheChainCheckNeedsARootAndTakesIntermediatesInAnyOrder) {
  const pki::identity signer = pki::make_signer({});
  // The signer comes first, then an intermediate that does not belong to it, then the right one.
  // An unrelated or oddly placed certificate must not break the chain.
  const std::vector<std::string> chain{signer.certificate_pem, pki::legacy_intermediate().certificate_pem,
                                       pki::intermediate().certificate_pem};
  EXPECT_NO_THROW(jwsutils::VerifyCertificateChain(chain, pki::primary_root().certificate_pem, jwsutils::k_now));
  try {
    // An empty root is an error of its own, with another code than a root text that cannot be
    // loaded, as below.
    jwsutils::VerifyCertificateChain(chain, "", jwsutils::k_now);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 1168);
    EXPECT_STREQ(e.what(), "Root certificate not present");
  }
  try {
    jwsutils::VerifyCertificateChain(chain, "not a certificate", jwsutils::k_now);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 13);
    EXPECT_STREQ(e.what(), "Loading certificate from string failed");
  }
}

// The lines of the verifier and of its attempts, in order.
std::vector<std::string> verifier_lines() {
  std::vector<std::string> lines;
  for (const auto& call : log::testing::calls_snapshot()) {
    // Keeps the lines from two log sites only, so that the tests can compare exact counts and
    // positions whatever else is logged.
    if (call.site.rfind("kyrn_vfr|", 0) == 0 || call.site.rfind("debug_supp|", 0) == 0) lines.push_back(call.text);
  }
  return lines;
}

TEST_F(Jws, TheVerifierTriesThePrimaryAndThenTheLegacyRoot) {
  EXPECT_EQ(instances->GetBrandingDataVerifier().VerifyJws(signed_by(pki::make_signer({}), pki::intermediate()))
                .Get()["n"]
                .asInt(),
            1);
  // A single line: once the primary root verifies the document, the legacy root is not tried.
  EXPECT_EQ(verifier_lines(),
            (std::vector<std::string>{"Attempting JWS verification using certificate: KEY_QND_ROOT_CERTIFICATE"}));

  clear_calls();
  pki::signer_request legacy;
  legacy.issuer = &pki::legacy_intermediate();
  const auto payload = instances->GetBrandingDataVerifier().VerifyJws(signed_by(pki::make_signer(legacy),
                                                                                pki::legacy_intermediate()));
  EXPECT_EQ(payload.Get()["brand"].asString(), "partner");
  const auto lines = verifier_lines();
  // Attempt, failure, second attempt. The successful second attempt adds no line of its own.
  ASSERT_EQ(lines.size(), 3u);
  // Compares the beginning only, since the detail behind the chain error is not fixed here.
  EXPECT_EQ(lines[1].rfind("JWS verification failed using KEY_QND_ROOT_CERTIFICATE: Certificate chain validation "
                           "error",
                           0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2], "Attempting JWS verification using certificate: KEY_QND_LEGACY_ROOT_CERTIFICATE");
}

TEST_F(Jws, RootsComeOnlyFromASignedConfigDef) {
  const std::string legacy_signed = [] {
    pki::signer_request legacy;
    legacy.issuer = &pki::legacy_intermediate();
    return signed_by(pki::make_signer(legacy), pki::legacy_intermediate());
  }();
  const std::string primary_signed = signed_by(pki::make_signer({}), pki::intermediate());
  // One verifier is kept while config.def is rewritten three times below. Each rewrite must show
  // in the next call, so roots remembered from an earlier call would fail this test.
  auto& verifier = instances->GetBrandingDataVerifier();

  // Both empty in a signed file: no root, no attempt.
  write_config_def("[Common]\r\nQndRootCertificate=\r\nQndLegacyRootCertificate=\r\n", true);
  clear_calls();
  try {
    verifier.VerifyJws(primary_signed);
    ADD_FAILURE();
  } catch (const exceptions::KyrnError& e) {
    EXPECT_EQ(e.code(), -1);
    EXPECT_STREQ(e.what(), "JWS verification failed using all available root certificates.");
  }
  // Empty values are skipped and not tried as roots, so nothing is logged and only the summary
  // error remains.
  EXPECT_TRUE(verifier_lines().empty());

  // A signed file names the legacy root as the only one: the primary root's documents no longer verify.
  write_config_def("[Common]\r\nQndRootCertificate=" + pki::der_base64(pki::legacy_root().certificate_pem) +
                       "\r\nQndLegacyRootCertificate=\r\n",
                   true);
  EXPECT_NO_THROW(verifier.VerifyJws(legacy_signed));
  // A signed config.def replaces the built-in roots instead of adding to them; otherwise this
  // document would still verify.
  EXPECT_THROW(verifier.VerifyJws(primary_signed), exceptions::KyrnError);

  // The same from an unsigned file is ignored: the built-in roots verify, with a warning.
  write_config_def("[Common]\r\nQndRootCertificate=\r\nQndLegacyRootCertificate=\r\n", false);
  // The file now has the same two empty values that, when signed, made every document fail.
  // Success here can therefore only mean that its content was disregarded.
  clear_calls();
  EXPECT_NO_THROW(verifier.VerifyJws(primary_signed));
  const auto lines = verifier_lines();
  ASSERT_FALSE(lines.empty());
  // The warning comes before the first attempt, at the point where the roots are chosen.
  EXPECT_EQ(lines[0], "config.def carries no valid signature: its root certificates are not used");
}

TEST_F(Jws, FilesAndBlocksPassOnlyWithTheirEmbeddedSignature) {
  const std::string text = "[Policy]\r\nAllowOffers=0\r\n";
  std::vector<std::uint8_t> signed_bytes(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {4};
  // Signs the vector in place, so from here on it holds the text together with its signature.
  plx::sign::sign_bytes(signed_bytes, request);
  auto changed = signed_bytes;
  // Flips one bit in a copy taken after signing: the signature is still present but no longer fits
  // the content.
  changed[9] ^= 0x01;
  auto& verifier = instances->GetBrandingDataVerifier();
  const std::wstring path = L"C:\\KyrnData\\policy.ini";
  files::set_file_content(path, signed_bytes.data(), signed_bytes.size(), files::content_create_always);
  EXPECT_NO_THROW(verifier.VerifyFile(path));
  EXPECT_NO_THROW(verifier.VerifyData(signed_bytes.data(), signed_bytes.size()));
  files::set_file_content(path, changed.data(), changed.size(), files::content_create_always);
  // A changed file, a changed block and a missing file must give the same error. Callers cannot
  // tell a file that is absent from one that fails its check by the code or the text.
  for (const auto& check : {std::function<void()>([&] { verifier.VerifyFile(path); }),
                            std::function<void()>([&] { verifier.VerifyData(changed.data(), changed.size()); }),
                            std::function<void()>([&] { verifier.VerifyFile(L"C:\\KyrnData\\missing.ini"); })}) {
    try {
      check();
      ADD_FAILURE();
    } catch (const exceptions::KyrnError& e) {
      EXPECT_EQ(e.code(), 323);
      EXPECT_STREQ(e.what(), "Signature Verification Failed");
    }
  }
}

}  // namespace
}  // namespace plx::kyrn
