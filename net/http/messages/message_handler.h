// The message handler: performs one HttpRequest synchronously over one HTTP stack and returns the status. The
// base holds the handler's settings, its own proxy settings (none: the process-wide proxy applies) and the
// server-certificate validator; each is read and replaced under the task library's lock for atomic shared
// pointers, and a Perform works on the copies it took at its start. RunWithProxyFallback is the proxy fallback
// every handler shares.
//
// Threading: Perform runs on the worker thread of the client's task; the accessors from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/http/settings/http_settings.h"
#include "net/http/messages/http_request.h"
#include "net/http/proxy/proxy_settings.h"
#include "platform/crypto/crypto.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::net {

using CertificateValidator = std::function<bool(PCCERT_CONTEXT)>;

class HttpMessageHandler {
 public:
  struct Result {
    std::int32_t statusCode = 0;
    std::string statusText;
    std::shared_ptr<HttpMessageHandlerHint> hint;
  };

  HttpMessageHandler();
  virtual ~HttpMessageHandler() = default;
  HttpMessageHandler(const HttpMessageHandler&) = delete;
  HttpMessageHandler& operator=(const HttpMessageHandler&) = delete;

  virtual Result Perform(const std::shared_ptr<HttpRequest>& request,
                         const std::shared_ptr<HttpMessageHandlerHint>& hint) = 0;

  // The handler's own proxy settings, else the process-wide ones.
  std::shared_ptr<const ProxySettings> GetProxySettings() const;
  void SetProxySettings(std::shared_ptr<const ProxySettings> proxy);
  std::shared_ptr<const HttpSettings> GetSettings() const;
  // An empty pointer throws "Settings of HttpMessageHandler cannot be null!" and keeps the settings.
  void SetSettings(std::shared_ptr<const HttpSettings> settings);
  std::shared_ptr<const CertificateValidator> GetCertificateValidator() const;
  void SetCertificateValidator(std::shared_ptr<const CertificateValidator> validator);

 private:
  tasklib::atomic_shared_ptr<const ProxySettings> proxy_;
  tasklib::atomic_shared_ptr<const HttpSettings> settings_;
  tasklib::atomic_shared_ptr<const CertificateValidator> validator_;
};

// One attempt with `use_proxy`; with the proxy in use and `fallback` set, an attempt that fails with one of
// the library's exceptions is made once more without the proxy, the body sent again from its start (a body
// that cannot seek back, or a request or task cancelled meanwhile, ends with the first failure). Other
// exceptions (cancellation) pass at once.
HttpMessageHandler::Result RunWithProxyFallback(HttpRequest& request, bool use_proxy, bool fallback,
                                                const std::function<HttpMessageHandler::Result(bool use_proxy)>& attempt);

}  // namespace plx::net
