// The asynchronous WinHTTP message handler, the HTTP client's default: performs a request with WinHTTP in
// asynchronous mode, a status callback recording what WinHTTP reports into the request's context while the
// task's thread waits in short steps, so that it notices both cancellations. A new session per Perform; no
// hint. The validator (HTTPS only) judges the server certificate before any request byte leaves.
//
// Threading: Perform on the task's thread; the callback on machine threads (async_request_context.h).
#pragma once

#include <memory>

#include "net/http/messages/message_handler.h"

namespace plx::net {

class WinHttpMessageHandler : public HttpMessageHandler {
 public:
  static std::shared_ptr<WinHttpMessageHandler> Create() { return std::make_shared<WinHttpMessageHandler>(); }
  Result Perform(const std::shared_ptr<HttpRequest>& request,
                 const std::shared_ptr<HttpMessageHandlerHint>& hint) override;
};

}  // namespace plx::net
