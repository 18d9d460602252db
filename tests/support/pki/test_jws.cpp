// JWS documents of the test PKI (see test_jws.h).
#include "tests/support/pki/test_jws.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace plx::testing::pki {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string protected_header(const std::string& alg, const std::vector<const identity*>& x5c) {
  std::string header = "{\"alg\":" + quoted(alg) + ",\"x5c\":[";
  for (std::size_t i = 0; i < x5c.size(); ++i) header += (i ? "," : "") + quoted(der_base64(x5c[i]->certificate_pem));
  return base64url(header + "]}");
}

jws_signature sign(const std::string& payload_b64, const identity& signer, const std::vector<const identity*>& chain_after,
                   const std::string& alg) {
  std::vector<const identity*> x5c{&signer};
  x5c.insert(x5c.end(), chain_after.begin(), chain_after.end());
  jws_signature out;
  out.protected_header = protected_header(alg, x5c);
  const std::string input = out.protected_header + "." + payload_b64;
  BIO* bio = BIO_new_mem_buf(signer.key_pem.data(), static_cast<int>(signer.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = 0;
  std::string signature;
  const bool ok = key && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                                 input.size()) == 1 &&
                  (signature.resize(length), EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()),
                                                            &length, reinterpret_cast<const unsigned char*>(input.data()),
                                                            input.size()) == 1);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("test jws: cannot sign");
  signature.resize(length);
  out.signature = base64url(signature);
  return out;
}

std::string jws_document(const std::string& payload_b64, const std::vector<jws_signature>& signatures) {
  std::string text = "{\"payload\":" + quoted(payload_b64) + ",\"signatures\":[";
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    const jws_signature& s = signatures[i];
    text += std::string(i ? "," : "") + "{\"protected\":" + quoted(s.protected_header) +
            ",\"signature\":" + quoted(s.signature);
    if (!s.headers.empty()) text += ",\"headers\":" + s.headers;
    text += "}";
  }
  return text + "]}";
}

}  // namespace plx::testing::pki
