// The synchronous WinHTTP message handler: performs a request in blocking WinHTTP calls on the worker thread of
// the client's task, with a new session per request and no hint. Cancelling the task or the request's
// cancellation closes the connection and request handles from the cancelling thread, so the blocking call in
// progress fails at once. The server certificate is checked (name for a request sent to an address, then the
// validator) when WinHTTP reports that it is sending the request, before any request byte leaves.
//
// Threading: Perform on the task's thread; the cancellation callbacks on the cancelling thread only swap a
// handle slot empty and close what they took.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http/messages/message_handler.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::net {

class WinHttpSyncMessageHandler : public HttpMessageHandler {
 public:
  static std::shared_ptr<WinHttpSyncMessageHandler> Create() { return std::make_shared<WinHttpSyncMessageHandler>(); }
  Result Perform(const std::shared_ptr<HttpRequest>& request,
                 const std::shared_ptr<HttpMessageHandlerHint>& hint) override;
};

namespace winhttp_sync_message_handler {

struct HttpResult {
  std::int32_t statusCode = 0;
  std::string statusText;
};

// The working object of one Perform.
class WinHttp {
 public:
  WinHttp(std::shared_ptr<const ProxySettings> proxy, std::shared_ptr<const HttpSettings> settings,
          std::shared_ptr<const CertificateValidator> validator);
  ~WinHttp();
  WinHttp(const WinHttp&) = delete;
  WinHttp& operator=(const WinHttp&) = delete;

  // One exchange.
  HttpResult HttpRequest(const wchar_t* verb, net::HttpRequest& request, bool with_output, bool with_body, bool use_proxy);

  const ProxySettings& Proxy() const { return *proxy_; }
  std::int64_t conditionTime = 0;

 private:
  friend struct exchange;
  HINTERNET session_ = nullptr;
  std::shared_ptr<const ProxySettings> proxy_;
  std::shared_ptr<const HttpSettings> settings_;
  std::shared_ptr<const CertificateValidator> validator_;
  std::atomic<HINTERNET> connection_{nullptr};
};

HttpResult PerformByWinHttp(WinHttp& winhttp, HttpRequest& request);

}  // namespace winhttp_sync_message_handler
}  // namespace plx::net
