// Crypt32's check of an RFC 3161 time-stamp token, exported by "crypt32.dll": the token's signature is checked
// up to the machine's trusted roots ("network.trusted_roots"), with the time-stamping key usage of its signer,
// and its message imprint over the caller's data. The context returned describes the token's time.
//
// Thread safety: every function may be called from any thread; a context is read-only once made.
#pragma once

#include "platform/crypto/crypto_chains.h"

constexpr DWORD CRYPT_E_HASH_VALUE = 0x80091007;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;

using CRYPT_DER_BLOB = CRYPT_INTEGER_BLOB;

// The part of Windows' CRYPT_TIMESTAMP_INFO that this machine fills: the version, the serial number (little
// endian, as Crypt32 gives integers), the token's time and the hashed message of its imprint.
struct CRYPT_TIMESTAMP_INFO {
  DWORD dwVersion;
  CRYPT_INTEGER_BLOB SerialNumber;
  CRYPT_DER_BLOB HashedMessage;
  FILETIME ftTime;
};
using PCRYPT_TIMESTAMP_INFO = CRYPT_TIMESTAMP_INFO*;

struct CRYPT_TIMESTAMP_CONTEXT {
  DWORD cbEncoded;
  BYTE* pbEncoded;
  PCRYPT_TIMESTAMP_INFO pTimeStamp;
};
using PCRYPT_TIMESTAMP_CONTEXT = CRYPT_TIMESTAMP_CONTEXT*;

// Verifies the DER token `content` over `data`. On success `*context` (freed with CryptMemFree) describes the
// token; `*signer` (optional) receives the signer's certificate (freed with CertFreeCertificateContext) and
// `*store` (optional) is set to null: this machine offers no store of the token's certificates. The
// additional store is not consulted. Failures set the last error: CRYPT_E_ASN1_BADTAG for bytes that are no
// token, NTE_BAD_SIGNATURE for a signature that does not hold, CERT_E_UNTRUSTEDROOT for a signer that does not
// lead to a trusted root or may not stamp times, CRYPT_E_HASH_VALUE for an imprint over other data.
BOOL WINAPI CryptVerifyTimeStampSignature(const BYTE* content, DWORD content_size, const BYTE* data, DWORD data_size,
                                          HCERTSTORE additional_store, PCRYPT_TIMESTAMP_CONTEXT* context,
                                          PCCERT_CONTEXT* signer, HCERTSTORE* store);

// Frees memory that a Crypt32 function allocated for its caller (a time-stamp context); null is ignored.
void WINAPI CryptMemFree(LPVOID memory);
