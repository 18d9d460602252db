/*
 * Verifies JWS JSON from the outside in and returns the payload once every signature has passed.
 * For each signature an optional time stamp settles the time of judgement, then the certificates
 * in the protected header are chained to the given root, revocation is checked with the issuer
 * that this chain produced, and last the RSA signature is computed over the encoded texts. Any
 * step that fails throws, which ends the whole verification. OpenSSL objects sit in owning
 * pointers, so those throws release them.
 */
#include "remote/kyrn/jws/jws_verify.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "framework/exceptions/exceptions.h"
#include "platform/crypto/crypto_timestamps.h"
#include "platform/windows.h"
#include "remote/kyrn/jws/openssl_objects.h"
#include "remote/kyrn/jws/revocation.h"

namespace plx::jwsutils {

namespace {

constexpr int k_out_of_memory = static_cast<int>(0x8007000E);
constexpr int k_e_pointer = static_cast<int>(0x80004003);

bool ParseJson(std::string_view text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Text after the JSON value makes the parse fail: `{"a":1} x` is refused instead of being read
  // as its first part.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

std::string StringMember(const Json::Value& object, const char* name) {
  // jsoncpp does not allow a lookup by name on an array, string or number, hence this test first.
  // A missing member and one of another type both read as empty, so a numeric "alg" fails the
  // RS256 comparison like an absent one.
  if (!object.isObject()) return {};
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

// The time of a time-stamp token over `signed_text`, in seconds since 1970.
std::int64_t TimeStampTime(const std::string& token, const std::string& signed_text) {
  PCRYPT_TIMESTAMP_CONTEXT context = nullptr;
  if (!CryptVerifyTimeStampSignature(reinterpret_cast<const BYTE*>(token.data()), static_cast<DWORD>(token.size()),
                                     reinterpret_cast<const BYTE*>(signed_text.data()),
                                     static_cast<DWORD>(signed_text.size()), nullptr, &context, nullptr, nullptr)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Failed to verify timestamp");
  }
  // CryptVerifyTimeStampSignature allocates the context and leaves it to the caller to release
  // with CryptMemFree. Ownership is taken before the null test so that the throw below also frees
  // it.
  const std::unique_ptr<CRYPT_TIMESTAMP_CONTEXT, void (*)(CRYPT_TIMESTAMP_CONTEXT*)> owned(
      context, [](CRYPT_TIMESTAMP_CONTEXT* c) { CryptMemFree(c); });
  if (!context || !context->pTimeStamp) throw exceptions::error(k_e_pointer, "Failed to get timestamp from signed content");
  const FILETIME& t = context->pTimeStamp->ftTime;
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // Ticks of 100 ns become whole seconds, then the 11644473600 seconds between 1601 and 1970 are
  // taken off. 116444736010000000 ticks give 11644473601 and so 1.
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

std::int64_t MachineNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

struct StoreFree {
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  // Frees the stack together with the certificates in it, so a certificate pushed there must have
  // no other owner.
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

}  // namespace

void VerifyCertificateChain(const std::vector<std::string>& chain_pems, const std::string& root_pem,
                            std::int64_t verification_time, std::string* issuer_pem) {
  if (root_pem.empty()) throw exceptions::error(1168, "Root certificate not present");
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) throw exceptions::error(k_out_of_memory, "Store creation failed");
  {
    BioPtr bio(BIO_new_mem_buf(root_pem.data(), static_cast<int>(root_pem.size())));
    if (!bio) throw exceptions::error(k_out_of_memory, "X509 object creation failed");
    X509Ptr root(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!root) throw exceptions::error(13, "Loading certificate from string failed");
    // The store takes its own reference to the certificate, so `root` may be freed at the end of
    // this block.
    if (X509_STORE_add_cert(store.get(), root.get()) != 1) throw exceptions::error(13, "Adding certificate to store failed");
  }
  std::unique_ptr<STACK_OF(X509), StoreFree> untrusted(sk_X509_new_null());
  if (!untrusted) throw exceptions::error(k_out_of_memory, "cert chain stack creation failed");
  for (const std::string& pem : chain_pems) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw exceptions::error(k_out_of_memory, "X509 bio object creation failed");
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) throw exceptions::error(13, "Failed to load certificate");
    if (!sk_X509_push(untrusted.get(), certificate.get())) throw exceptions::error(4317, "Failed to add certificate to chain");
    // The stack owns the certificate from here on; without the release it would be freed twice.
    // Releasing only after a successful push keeps it owned when the push fails.
    certificate.release();
  }
  ERR_clear_error();
  // An empty `chain_pems` ends here, before element 0 is taken as the certificate to verify.
  if (sk_X509_num(untrusted.get()) == 0) throw exceptions::error(13, "Failed to load certificate");
  // The context refers to the store and the stack without copying them. It is declared last so
  // that it is destroyed first, while both still exist.
  std::unique_ptr<X509_STORE_CTX, StoreFree> context(X509_STORE_CTX_new());
  if (!context) throw exceptions::error(k_out_of_memory, "Context creation failed");
  // No explicit target: the first certificate of the untrusted stack is the one verified.
  if (X509_STORE_CTX_init(context.get(), store.get(), sk_X509_value(untrusted.get(), 0), untrusted.get()) != 1) {
    throw exceptions::error(13, "Intialization of context failed");
  }
  // The current time is the machine's clock, not the host's.
  X509_STORE_CTX_set_time(context.get(), 0,
                          static_cast<time_t>(verification_time != k_now ? verification_time : MachineNow()));
  if (X509_verify_cert(context.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    // The code thrown is OpenSSL's own X509_V_ERR value, unlike the fixed codes used elsewhere in
    // this function.
    throw exceptions::error(error, "Certificate chain validation error");
  }
  if (issuer_pem) {
    // The chain is borrowed from the context and must not be freed here. It starts with the
    // signer: signer, intermediate and root make length 3, and index 1 is the intermediate; signer
    // and root make length 2, and index 1 is the root.
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get());
    const int length = chain ? sk_X509_num(chain) : 0;
    // A self-signed signer is its own issuer.
    *issuer_pem = PemOf(sk_X509_value(chain, length > 1 ? 1 : 0));
  }
}

void VerifySignature(const std::string& protected_header, const std::string& payload, const std::string& signature,
                     const std::string& root_pem, std::int64_t verification_time, const Logger& logger) {
  Json::Value header;
  std::string header_text;
  try {
    header_text = Base64UrlDecode(protected_header);
  } catch (const exceptions::error&) {
    throw exceptions::error(-1, "Invalid protected headers");
  }
  if (!ParseJson(header_text, header)) throw exceptions::error(-1, "Invalid protected headers");
  if (StringMember(header, "alg") != "RS256") throw exceptions::error(50, "Current Library only supports RS256");
  // The "alg" test above has already shown that `header` is an object, because StringMember gives
  // an empty string for anything else. This lookup relies on that order.
  const Json::Value& x5c = header["x5c"];
  if (!x5c.isArray() || x5c.empty()) throw exceptions::error(1168, "alg is not an array object or empty");
  std::vector<std::string> chain;
  for (const Json::Value& element : x5c) {
    chain.push_back(DerBase64ToPem(element.isString() ? element.asString() : std::string()));
  }
  // The chain is judged before the revocation lists are asked for: a certificate that leads to no root makes
  // no network access.
  std::string issuer_pem;
  VerifyCertificateChain(chain, root_pem, verification_time, &issuer_pem);
  CheckRevocation(chain.front(), issuer_pem, logger);

  // The signature covers the encoded texts joined by a dot, so "AAA" and "BBB" give "AAA.BBB".
  // Decoding and encoding again could change the bytes and break a valid signature.
  const std::string signing_input = protected_header + "." + payload;
  const std::string signature_bytes = Base64UrlDecode(signature);
  const X509Ptr signer = CertificateFromPem(chain.front());
  // The key belongs to `signer`, which must therefore stay alive until the final check.
  EVP_PKEY* key = signer ? X509_get0_pubkey(signer.get()) : nullptr;
  std::unique_ptr<EVP_MD_CTX, StoreFree> digest(EVP_MD_CTX_new());
  if (!digest) throw exceptions::error(11, "Signature verification failed");
  // The key type is checked as well as the header's "alg", since the header merely claims RS256: a
  // certificate with an elliptic-curve key ends here with code 12. Codes 11 to 14 share one
  // message, and the number tells which step failed.
  if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_RSA ||
      EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
    ERR_clear_error();
    throw exceptions::error(12, "Signature verification failed");
  }
  if (EVP_DigestVerifyUpdate(digest.get(), signing_input.data(), signing_input.size()) != 1) {
    ERR_clear_error();
    throw exceptions::error(13, "Signature verification failed");
  }
  // The call returns 1 for a match, 0 for a mismatch and may return a negative value for other
  // errors, so the test is against 1 and not for non-zero.
  if (EVP_DigestVerifyFinal(digest.get(), reinterpret_cast<const unsigned char*>(signature_bytes.data()),
                            signature_bytes.size()) != 1) {
    ERR_clear_error();
    throw exceptions::error(14, "Signature verification failed");
  }
}

Json::Value DecodeAndVerify(std::string_view text, const std::string& root_pem, const Logger& logger) {
  Json::Value document;
  if (!ParseJson(text, document)) throw exceptions::error(13, "Invalid Payload");
  const std::string payload = StringMember(document, "payload");
  // An absent payload, one that is no string and a document that is no object all end here too, so
  // the lookup of "signatures" below always works on an object.
  if (payload.empty()) throw exceptions::error(1168, "Payload is Empty");
  const Json::Value& signatures = document["signatures"];
  if (!signatures.isArray() || signatures.empty()) {
    throw exceptions::error(1168, "signatures is not an array object or empty");
  }
  for (const Json::Value& element : signatures) {
    const std::string signature = StringMember(element, "signature");
    const std::string protected_header = StringMember(element, "protected");
    // Set anew for each signature, so a time stamp on one does not carry over to the next, which
    // is judged at the current time unless it has its own.
    std::int64_t verification_time = k_now;
    const Json::Value headers = element.isObject() ? element["headers"] : Json::Value();
    const std::string stamp = StringMember(headers, "encTS");
    // The token is decoded, but the text it covers is the signature as it stands in the document,
    // still in base64url.
    if (!stamp.empty()) verification_time = TimeStampTime(Base64UrlDecode(stamp), signature);
    VerifySignature(protected_header, payload, signature, root_pem, verification_time, logger);
  }
  // Decoding waits until the loop has passed every signature, so no caller receives a payload when
  // one of several fails. The payload must itself be JSON; other content is refused with code 13
  // even when correctly signed.
  Json::Value decoded;
  std::string payload_text;
  try {
    payload_text = Base64UrlDecode(payload);
  } catch (const exceptions::error&) {
    throw exceptions::error(13, "Invalid Payload");
  }
  if (!ParseJson(payload_text, decoded)) throw exceptions::error(13, "Invalid Payload");
  return decoded;
}

}  // namespace plx::jwsutils
