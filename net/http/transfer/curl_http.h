// The plain HTTP transfer object of the download layer: GET and POST over libcurl's easy interface with the
// download layer's proxy settings and request options, answering plain codes (0; 8 out of memory; 574 an
// exception inside a callback; 1223 cancelled; 11102 set-up failure; 11200 plus libcurl's code otherwise, such
// as 11206 for a host that did not resolve). Only HTTP and HTTPS are spoken, redirects included. libcurl never
// resolves a name itself: hosts are pinned from the request options or the machine's resolution, and a host
// that does not resolve is tried once more against the fallback DNS servers (c-ares), then over DNS over
// HTTPS. With CaptureServerCertificates the server's chain is kept and judged by the SSL chain policy.
//
// Threading: transfers of one object run on the callers' threads; with KeepHandle its one handle is used
// under a lock, so they take turns. Cancel may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http/proxy/proxy_settings.h"
#include "net/http/transfer/output_streams.h"
#include "net/http/transfer/request_options.h"

namespace plx::net {

// The process-wide libcurl initialisation: curl_global_init once for every module of the process, under a
// mutex kept in the process storage; the clean-up at exit.
class CurlSafeGlobalInit {
 public:
  // Throws plx::exceptions::error "curl_global_init failed." with libcurl's code.
  static std::shared_ptr<void> Acquire();
};

// The two public resolvers of one provider that the transfers fall back to, in their order: the default of
// every fallback list of the process.
const std::vector<std::wstring>& DefaultFallbackDnsServers();

// Two public resolver addresses, comma-separated: asked when a transfer's host did not resolve.
std::string GetFallbackDnsServers();
void SetFallbackDnsServers(const std::string& servers);

}  // namespace plx::net

namespace plx::http {

class CurlTransfer;

class Http {
 public:
  Http();
  virtual ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // 0, 8 or 11102.
  std::uint32_t Init();
  // Continues a stream that already holds bytes (a range from its size).
  std::uint32_t Get(const std::string& url, IOutputStream* out, std::uint32_t* status, std::uint16_t port = 0);
  // `headers` in: the request's lines; out: the final response's lines.
  std::uint32_t Post(const std::string& url, IOutputStream* out, std::uint32_t* status,
                     std::vector<std::string>* headers, const std::string* body, std::uint16_t port = 0);
  // Post with a wide URL, escaped for libcurl first.
  std::uint32_t PostToUrl(const wchar_t* url, IOutputStream* out, std::uint32_t* status,
                          std::vector<std::string>* headers, const std::string* body, const std::uint16_t* port);
  // Ends a running transfer with 1223, and every later one until ResetCancel.
  void Cancel();
  void ResetCancel();

  // After a transfer with CaptureServerCertificates: the SSL policy verdict (0 valid, E_FAIL before any) and
  // the DER bytes of the server's chain.
  std::int32_t CertificatePolicy() const;
  std::vector<std::vector<std::uint8_t>> CertificateChain() const;
  // The address last connected to.
  std::string ServerAddress() const;

  RequestOptions Options;
  std::shared_ptr<const net::ProxySettings> FollowedProxy;
  ProxySettings Proxy;
  std::unique_ptr<CurlTransfer> Transfer;
  bool KeepHandle = false;
};

}  // namespace plx::http
