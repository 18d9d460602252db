// The capture of a server's certificate chain during a plain HTTP transfer and its SSL policy verdict (see
// curl_transfer.h). libcurl's TLS session here is OpenSSL's; the chain is built and judged by the system's
// certificate functions.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/http/transfer/curl_transfer.h"
#include "net/http/winhttp/certificate_checks.h"
#include "platform/crypto/crypto.h"
#include "platform/crypto/crypto_chains.h"
#include "platform/crypto/crypto_stores.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::http {

namespace {

constexpr std::int32_t k_invalid_argument = static_cast<std::int32_t>(0x80070057);

struct Store {
  HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ~Store() {
    if (handle) CertCloseStore(handle, 0);
  }
};

std::vector<std::uint8_t> Der(X509* certificate) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  std::vector<std::uint8_t> out;
  if (length > 0) out.assign(bytes, bytes + length);
  OPENSSL_free(bytes);
  return out;
}

// The SSL policy verdict of `leaf` for `host`, with `store` as the additional certificates.
std::int32_t Judge(PCCERT_CONTEXT leaf, HCERTSTORE store, const std::string& host) {
  if (!leaf || host.empty()) return k_invalid_argument;
  char server_auth[] = "1.3.6.1.5.5.7.3.1";
  char server_gated[] = "1.3.6.1.4.1.311.10.3.3";
  char netscape_gated[] = "2.16.840.1.113730.4.1";
  LPSTR usages[] = {server_auth, server_gated, netscape_gated};
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof(parameters);
  parameters.RequestedUsage.dwType = 1;  // any of them
  parameters.RequestedUsage.Usage.cUsageIdentifier = 3;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, leaf, nullptr, store, &parameters, 0, nullptr, &chain))
    return static_cast<std::int32_t>(HRESULT_FROM_WIN32(GetLastError()));
  const DWORD error = net::SslPolicyError(chain, platform::from_utf8(host));
  CertFreeCertificateChain(chain);
  return static_cast<std::int32_t>(error);
}

}  // namespace

void CurlTransfer::Capture(Context& c) {
  if (!options_.CaptureServerCertificates || c.captured) return;
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(c.easy), CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
    return;
  auto* ssl = static_cast<SSL*>(session->internals);
  if (!SSL_is_init_finished(ssl)) return;
  c.captured = true;
  Store store;
  X509* peer = SSL_get1_peer_certificate(ssl);
  PCCERT_CONTEXT leaf = nullptr;
  if (peer) {
    const auto der = Der(peer);
    X509_free(peer);
    if (!der.empty()) leaf = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  }
  if (STACK_OF(X509)* others = SSL_get_peer_cert_chain(ssl)) {
    for (int i = 0; i < sk_X509_num(others); ++i) {
      const auto der = Der(sk_X509_value(others, i));
      if (!der.empty() && store.handle)
        CertAddEncodedCertificateToStore(store.handle, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_USE_EXISTING, nullptr);
    }
  }
  policy = Judge(leaf, store.handle, c.host);
  chain = platform::detail::store_certificates(store.handle);
  if (leaf) CertFreeCertificateContext(leaf);
}

}  // namespace plx::http
