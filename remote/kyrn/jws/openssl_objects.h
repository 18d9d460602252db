// The JWS utilities' conversions of certificate texts over OpenSSL: base64url and Base64 decoding, the DER
// certificate of a Base64 text written as PEM, PEM read back, and the owners of OpenSSL's objects.
//
// Threading: pure functions; any thread.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace plx::jwsutils {

struct OpenSslFree {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509_CRL* p) const { X509_CRL_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using CrlPtr = std::unique_ptr<X509_CRL, OpenSslFree>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree>;

// Decodes RFC 7515 base64url text (padding optional, added when missing). plx::exceptions::error 13
// "Invalid base64url text" for characters outside the alphabet or an impossible length.
std::string Base64UrlDecode(std::string_view text);
// Decodes standard Base64 (with or without padding); the same error with "Invalid base64 text".
std::string Base64Decode(std::string_view text);

// The PEM text of the DER certificate that `base64` encodes. plx::exceptions::error 13 "Invalid certificate
// text" when it is no Base64 DER certificate (bytes after the certificate included).
std::string DerBase64ToPem(std::string_view base64);

// The first certificate of a PEM text; null when there is none.
X509Ptr CertificateFromPem(std::string_view pem);
std::string PemOf(X509* certificate);

}  // namespace plx::jwsutils
