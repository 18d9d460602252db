// Crypt32's time-stamp check over OpenSSL's RFC 3161 support (see crypto_timestamps.h).
#include "platform/crypto/crypto_timestamps.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/crypto/detail/asn1_time.h"
#include "platform/crypto/trusted_roots.h"

namespace {

// These deleters let unique_ptr release the OpenSSL objects on every early return of
// CryptVerifyTimeStampSignature.
struct pkcs7_free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct info_free {
  void operator()(TS_TST_INFO* p) const { TS_TST_INFO_free(p); }
};
struct verify_free {
  void operator()(TS_VERIFY_CTX* p) const { TS_VERIFY_CTX_free(p); }
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The machine's trusted roots as an OpenSSL store; null when it cannot be made.
X509_STORE* machine_roots() {
  // The caller owns the result until it hands it to a verify context.
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  const std::string pem = plx::platform::trusted_roots_pem();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) {
    X509_STORE_free(store);
    return nullptr;
  }
  while (X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so the one from the PEM reader is freed on the next line.
    X509_STORE_add_cert(store, root);
    X509_free(root);
  }
  BIO_free(bio);
  // The reading loop ends by failing to find another certificate, which leaves an error in the
  // queue; it is removed so that it is not taken for a verification error.
  ERR_clear_error();
  return store;
}

// Whether the error queue holds a chain fault of the signer (as opposed to a signature that does not hold).
bool chain_fault_queued() {
  bool found = false;
  // Reads on after a match, because each call removes one entry and the queue should be empty for
  // the next OpenSSL user on this thread.
  while (const unsigned long e = ERR_get_error()) {
    if (ERR_GET_LIB(e) == ERR_LIB_TS && ERR_GET_REASON(e) == TS_R_CERTIFICATE_VERIFY_ERROR) found = true;
  }
  return found;
}

// Hashes the data with the algorithm the token itself names and compares the result with the
// token's stated hash. An algorithm OpenSSL does not know counts as no match. The computed digest
// is handed back for make_context.
bool imprint_matches(TS_TST_INFO* info, const BYTE* data, DWORD data_size, std::vector<BYTE>& digest) {
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
  const ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
  const EVP_MD* md = algorithm ? EVP_get_digestbyobj(algorithm) : nullptr;
  const ASN1_OCTET_STRING* stated = TS_MSG_IMPRINT_get_msg(imprint);
  if (!md || !stated) return false;
  unsigned char computed[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, data_size, computed, &length, md, nullptr) != 1) return false;
  digest.assign(computed, computed + length);
  // The length is tested first, so memcmp never reads beyond a shorter stated hash.
  return static_cast<unsigned int>(ASN1_STRING_length(stated)) == length &&
         std::memcmp(ASN1_STRING_get0_data(stated), computed, length) == 0;
}

// 0x0102 takes two bytes and comes out as 02 01. A missing number gives an empty result, and so
// does zero, which has no significant bytes.
std::vector<BYTE> little_endian(const ASN1_INTEGER* value) {
  BIGNUM* number = value ? ASN1_INTEGER_to_BN(value, nullptr) : nullptr;
  if (!number) return {};
  std::vector<BYTE> out(static_cast<std::size_t>(BN_num_bytes(number)));
  if (!out.empty()) BN_bn2lebinpad(number, out.data(), static_cast<int>(out.size()));
  BN_free(number);
  return out;
}

// The context, its information and the bytes they point to, in one block that CryptMemFree releases.
PCRYPT_TIMESTAMP_CONTEXT make_context(const BYTE* content, DWORD content_size, TS_TST_INFO* info,
                                      const std::vector<BYTE>& digest) {
  const std::vector<BYTE> serial = little_endian(TS_TST_INFO_get_serial(info));
  // The two structures come first, which keeps their pointers aligned; the plain bytes follow.
  // With 1000 bytes of content, an 8-byte serial and a 32-byte digest, the tail is 1040 bytes,
  // with the serial at 1000 and the digest at 1008 within it.
  const std::size_t size = sizeof(CRYPT_TIMESTAMP_CONTEXT) + sizeof(CRYPT_TIMESTAMP_INFO) + content_size +
                           serial.size() + digest.size();
  auto* block = static_cast<BYTE*>(std::calloc(1, size));
  if (!block) return nullptr;
  auto* context = reinterpret_cast<CRYPT_TIMESTAMP_CONTEXT*>(block);
  auto* stamp = reinterpret_cast<CRYPT_TIMESTAMP_INFO*>(block + sizeof(CRYPT_TIMESTAMP_CONTEXT));
  BYTE* bytes = block + sizeof(CRYPT_TIMESTAMP_CONTEXT) + sizeof(CRYPT_TIMESTAMP_INFO);
  std::memcpy(bytes, content, content_size);
  context->cbEncoded = content_size;
  context->pbEncoded = bytes;
  context->pTimeStamp = stamp;
  bytes += content_size;
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!serial.empty()) std::memcpy(bytes, serial.data(), serial.size());
  stamp->SerialNumber = {static_cast<DWORD>(serial.size()), bytes};
  bytes += serial.size();
  if (!digest.empty()) std::memcpy(bytes, digest.data(), digest.size());
  stamp->HashedMessage = {static_cast<DWORD>(digest.size()), bytes};
  stamp->dwVersion = static_cast<DWORD>(TS_TST_INFO_get_version(info));
  stamp->ftTime = plx::platform::detail::filetime_of(TS_TST_INFO_get_time(info));
  return context;
}

}  // namespace

BOOL WINAPI CryptVerifyTimeStampSignature(const BYTE* content, DWORD content_size, const BYTE* data, DWORD data_size,
                                          HCERTSTORE, PCRYPT_TIMESTAMP_CONTEXT* context, PCCERT_CONTEXT* signer,
                                          HCERTSTORE* store) {
  // Null data is accepted only with a size of zero, which checks the token against the hash of no
  // bytes.
  if (!content || !context || (!data && data_size)) return fail(ERROR_INVALID_PARAMETER);
  *context = nullptr;
  if (signer) *signer = nullptr;
  if (store) *store = nullptr;
  // The decoder moves the pointer it is given, so it gets a copy; the original start is still
  // needed for make_context.
  const unsigned char* cursor = content;
  std::unique_ptr<PKCS7, pkcs7_free> token(d2i_PKCS7(nullptr, &cursor, static_cast<long>(content_size)));
  std::unique_ptr<TS_TST_INFO, info_free> info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
  if (!info) {
    ERR_clear_error();
    return fail(CRYPT_E_ASN1_BADTAG);
  }
  std::unique_ptr<TS_VERIFY_CTX, verify_free> verify(TS_VERIFY_CTX_new());
  // Null when either allocation fails, so the next test covers both.
  X509_STORE* roots = verify ? machine_roots() : nullptr;
  if (!roots) return fail(ERROR_NOT_ENOUGH_MEMORY);
  TS_VERIFY_CTX_set_store(verify.get(), roots);  // owned by the context from here
  // Asks OpenSSL for the signature and signer's chain only; the imprint is checked below, where it
  // gets an error code of its own.
  TS_VERIFY_CTX_set_flags(verify.get(), TS_VFY_SIGNATURE);
  // Clears older entries so that chain_fault_queued judges only what this verification reports.
  ERR_clear_error();
  if (TS_RESP_verify_token(verify.get(), token.get()) != 1) {
    return fail(chain_fault_queued() ? CERT_E_UNTRUSTEDROOT : NTE_BAD_SIGNATURE);
  }
  std::vector<BYTE> digest;
  // Runs after the signature check, so a token that fails both is reported for its signature or
  // its chain.
  if (!imprint_matches(info.get(), data, data_size, digest)) return fail(CRYPT_E_HASH_VALUE);
  PCRYPT_TIMESTAMP_CONTEXT made = make_context(content, content_size, info.get(), digest);
  if (!made) return fail(ERROR_NOT_ENOUGH_MEMORY);
  if (signer) {
    // The returned stack belongs to the caller but its certificates still belong to the token, so
    // only the stack is freed below.
    STACK_OF(X509)* certificates = PKCS7_get0_signers(token.get(), nullptr, 0);
    X509* first = certificates && sk_X509_num(certificates) > 0 ? sk_X509_value(certificates, 0) : nullptr;
    unsigned char* der = nullptr;
    const int length = first ? i2d_X509(first, &der) : 0;
    if (length > 0) *signer = CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(length));
    OPENSSL_free(der);
    sk_X509_free(certificates);
  }
  *context = made;
  SetLastError(0);
  return TRUE;
}

// Must stay the counterpart of the calloc in make_context; one call releases the context with all
// that it points to.
void WINAPI CryptMemFree(LPVOID memory) { std::free(memory); }
