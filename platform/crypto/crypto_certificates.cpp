// Crypt32's certificate contexts over OpenSSL: a context owns a copy of its DER bytes and a reference count.
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/crypto/detail/asn1_time.h"
#include "platform/base/errors.h"

namespace {

constexpr DWORD k_bad_tag = 0x8009310B;

struct context_block {
  CERT_CONTEXT context{};
  CERT_INFO info{};
  std::atomic<int> references{1};
  std::vector<BYTE> der, serial, issuer, subject;
};

context_block* block_of(PCCERT_CONTEXT context) {
  return reinterpret_cast<context_block*>(const_cast<CERT_CONTEXT*>(context));
}

using plx::platform::detail::filetime_of;

template <typename T, typename F>
std::vector<BYTE> encode(T* value, F encoder) {
  const int n = encoder(value, nullptr);
  if (n <= 0) return {};
  std::vector<BYTE> out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  encoder(value, &p);
  return out;
}

}  // namespace

PCCERT_CONTEXT WINAPI CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length) {
  if (!(encoding & X509_ASN_ENCODING) || !encoded || length == 0) {
    SetLastError(k_bad_tag);
    return nullptr;
  }
  const unsigned char* p = encoded;
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(length));
  if (!certificate) {
    SetLastError(k_bad_tag);
    return nullptr;
  }
  auto* b = new context_block;
  b->der.assign(encoded, encoded + (p - encoded));
  b->issuer = encode(X509_get_issuer_name(certificate), i2d_X509_NAME);
  b->subject = encode(X509_get_subject_name(certificate), i2d_X509_NAME);
  if (const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate)) {
    // Windows keeps the serial number little-endian.
    b->serial.assign(serial->data, serial->data + serial->length);
    std::vector<BYTE>(b->serial.rbegin(), b->serial.rend()).swap(b->serial);
  }
  b->info.dwVersion = static_cast<DWORD>(X509_get_version(certificate));
  b->info.SerialNumber = {static_cast<DWORD>(b->serial.size()), b->serial.data()};
  b->info.Issuer = {static_cast<DWORD>(b->issuer.size()), b->issuer.data()};
  b->info.Subject = {static_cast<DWORD>(b->subject.size()), b->subject.data()};
  b->info.NotBefore = filetime_of(X509_get0_notBefore(certificate));
  b->info.NotAfter = filetime_of(X509_get0_notAfter(certificate));
  X509_free(certificate);
  b->context.dwCertEncodingType = encoding;
  b->context.pbCertEncoded = b->der.data();
  b->context.cbCertEncoded = static_cast<DWORD>(b->der.size());
  b->context.pCertInfo = &b->info;
  return &b->context;
}

PCCERT_CONTEXT WINAPI CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  if (context) block_of(context)->references.fetch_add(1);
  return context;
}

BOOL WINAPI CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (context && block_of(context)->references.fetch_sub(1) == 1) delete block_of(context);
  return TRUE;
}
