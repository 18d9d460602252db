// The libcurl message handler: performs a request with libcurl's easy interface on the worker thread of the
// client's task. Its answer carries a hint holding the easy handle (and with it the open connection): a caller
// that passes that hint with its next request reuses both; each transfer first resets every option of the
// handle, so nothing of an earlier method or body stays. Only HTTP and HTTPS are spoken, redirects included.
// With a certificate validator, the server's certificate is judged once per connection after the handshake
// and before any request byte, and no redirect to another host is followed. Failures are CurlException (the
// libcurl code) or CertificatePinningFailed; an HTTP status is never a failure.
//
// Threading: Perform on the task's thread (libcurl calls its callbacks there); the hooks and the base's
// accessors from any thread. A hint's handle is taken out under the task library's global lock, so one handle
// serves one request at a time. Cancellation is polled in the callbacks.
#pragma once

#include <functional>
#include <memory>

#include "net/http/messages/message_handler.h"

namespace plx::net {

class CurlMessageHandler : public HttpMessageHandler {
 public:
  // Called with the easy handle (a CURL*) just before and just after the transfer.
  using Hook = std::function<void(void* easy)>;

  static std::shared_ptr<CurlMessageHandler> Create() { return std::make_shared<CurlMessageHandler>(); }

  Result Perform(const std::shared_ptr<HttpRequest>& request,
                 const std::shared_ptr<HttpMessageHandlerHint>& hint) override;

  void SetPreTransferHook(std::shared_ptr<const Hook> hook) { pre_.store(std::move(hook)); }
  void SetPostTransferHook(std::shared_ptr<const Hook> hook) { post_.store(std::move(hook)); }

 private:
  tasklib::atomic_shared_ptr<const Hook> pre_;
  tasklib::atomic_shared_ptr<const Hook> post_;
};

}  // namespace plx::net
