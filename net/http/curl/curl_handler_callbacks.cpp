// libcurl's callbacks of the libcurl message handler: headers, body in and out, progress, the certificate pin
// before each request and the refusal of libcurl's own name lookups (see curl_message_handler.h).
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "net/http/curl/curl_handler_parts.h"
#include "net/http/resolution/machine_lookup.h"
#include "net/http/url.h"
#include "platform/crypto/crypto.h"
#include "platform/windows.h"
#include "platform/base/wide.h"
#include "tasks/cancel/this_task.h"

namespace plx::net {

namespace {

bool Cancelled(const CurlCallbackContext& c) {
  return (c.cancellation && c.cancellation->is_cancelled()) || tasklib::this_task::is_cancelled();
}

std::string HostOf(const char* url) {
  if (!url) return {};
  try {
    return Url::FromUtf8String(url).host;
  } catch (const std::exception&) {
    return {};
  }
}

bool SameHost(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A pinned transfer follows no redirect to another host: the Location of a 3xx names it before libcurl moves.
bool RedirectsElsewhere(const CurlCallbackContext& c, const std::string& name, const std::string& value) {
  if (!c.transfer->validator || !*c.transfer->validator || !c.transfer->settings->followRedirects) return false;
  if (!SameHost(name, "Location")) return false;
  const auto code = c.statusLine.find(' ');
  if (code == std::string::npos || c.statusLine.compare(code + 1, 1, "3") != 0) return false;
  if (value.rfind("//", 0) == 0) return !SameHost(HostOf(("http:" + value).c_str()), c.host);
  if (value.find("://") == std::string::npos) return false;
  return !SameHost(HostOf(value.c_str()), c.host);
}

// The validator's verdict on the connection's server certificate; a connection already judged is not again.
bool PinAccepted(CurlCallbackContext& c) {
  CurlHandle& handle = *c.transfer->handle;
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(handle.easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_OPENSSL || !session->internals) {
    handle.pinningFailed = true;
    return false;
  }
  if (session->internals == c.checkedConnection) return true;
  auto* ssl = static_cast<SSL*>(session->internals);
  X509* peer = SSL_get1_peer_certificate(ssl);
  PCCERT_CONTEXT certificate = nullptr;
  if (peer) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(peer, &der);
    if (length > 0) certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(length));
    if (!certificate) handle.pinningError = GetLastError();
    OPENSSL_free(der);
    X509_free(peer);
  }
  bool accepted = false;
  if (certificate) {
    accepted = (*c.transfer->validator)(certificate);
    CertFreeCertificateContext(certificate);
  }
  if (!accepted) {
    handle.pinningFailed = true;
    return false;
  }
  c.checkedConnection = session->internals;
  return true;
}

}  // namespace

int OnCurlPrerequest(void* context, char*, char*, int, int) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  if (!c) return CURL_PREREQFUNC_ABORT;
  try {
    if (c->transfer->validator && *c->transfer->validator) {
      char* effective = nullptr;
      curl_easy_getinfo(c->transfer->handle->easy, CURLINFO_EFFECTIVE_URL, &effective);
      if (!SameHost(HostOf(effective), c->host)) {
        c->otherHostRefused = true;
        return CURL_PREREQFUNC_ABORT;
      }
    }
    if (c->pinning && !PinAccepted(*c)) return CURL_PREREQFUNC_ABORT;
  } catch (...) {
    c->transfer->handle->pinningFailed = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

std::size_t OnCurlHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  const std::size_t n = size * count;
  if (!data || !c || Cancelled(*c)) return 0;
  try {
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Each response of a redirect chain (and an interim 1xx) starts over: what is kept is the final one's.
    if (line.rfind("HTTP/", 0) == 0) {
      c->statusLine = line;
      if (c->headers) c->headers->Clear();
      return n;
    }
    if (line.empty()) return n;
    const auto [name, value] = HttpHeaders::ParseLine(line);
    if (RedirectsElsewhere(*c, name, value)) {
      c->otherHostRefused = true;
      return 0;
    }
    if (!name.empty() && c->headers) c->headers->Add(name, value);
    if (c->output && SameHost(name, "Content-Length")) {
      char* end = nullptr;
      const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
      if (end && *end == '\0' && !value.empty() && value[0] != '-' && length != 0) c->output->SetSizeHint(length);
    }
  } catch (...) {
    return 0;
  }
  return n;
}

std::size_t OnCurlWrite(char* data, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  const std::size_t n = size * count;
  if (!data || !c || Cancelled(*c)) return 0;
  if (c->maxSize != 0 && c->received + n > c->maxSize) {
    c->overMaxSize = true;
    return 0;
  }
  try {
    c->received += n;
    // A stream that takes less than it was given stops the transfer.
    return static_cast<std::size_t>(c->output->Write(data, n));
  } catch (...) {
    return 0;
  }
}

std::size_t OnCurlRead(char* buffer, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  if (!buffer || !c) return CURL_READFUNC_ABORT;
  if (Cancelled(*c)) return 0;
  try {
    return static_cast<std::size_t>(c->body->Read(buffer, size * count));
  } catch (...) {
    return CURL_READFUNC_ABORT;
  }
}

int OnCurlSeek(void* context, curl_off_t offset, int origin) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  if (!c || !c->body || Cancelled(*c)) return CURL_SEEKFUNC_FAIL;
  try {
    return c->body->Seek(offset, origin) == k_unknown_size ? CURL_SEEKFUNC_CANTSEEK : CURL_SEEKFUNC_OK;
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
}

int OnCurlProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  return !c || Cancelled(*c) ? 1 : 0;
}

int OnCurlResolverStart(void*, void*, void* context) {
  auto* c = static_cast<CurlCallbackContext*>(context);
  if (!c) return 1;
  if (c->lookupsAllowed) return 0;
  // What libcurl connects to is the proxy when there is one, else the host of the current URL.
  if (!c->proxyHost.empty()) return IsAddressLiteral(c->proxyHost) ? 0 : 1;
  char* effective = nullptr;
  curl_easy_getinfo(c->transfer->handle->easy, CURLINFO_EFFECTIVE_URL, &effective);
  return IsAddressLiteral(HostOf(effective)) ? 0 : 1;
}

}  // namespace plx::net
