// The Kyrn library's HTTP client interface: a GET with the caller's headers that returns the response's
// headers and body, and the cancellation of every transfer in flight; with the two HTTP failures of the
// library (the transfer did not complete; it completed with another status).
//
// Threading: Get blocks its caller; CancelAll from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/http/messages/http_headers.h"
#include "net/http/url.h"
#include "remote/kyrn/registry/kyrn_error.h"

namespace plx::kyrn {

struct HttpResult {
  std::shared_ptr<net::HttpHeaders> headers;  // never null
  std::string body;                           // as received
};

namespace exceptions {

// 0x80004005: the transfer did not complete (transport error, retries used up).
class HttpConnectFailure : public plx::exceptions::error {
 public:
  explicit HttpConnectFailure(const std::string& message)
      : plx::exceptions::error(static_cast<int>(0x80004005), message.c_str()) {}
};

// 0x80004005: the transfer completed with a status other than the expected one.
class HttpStatusFailure : public plx::exceptions::error {
 public:
  HttpStatusFailure(const std::string& message, std::int32_t status, std::string received)
      : plx::exceptions::error(static_cast<int>(0x80004005), message.c_str()),
        status_(status),
        received_(std::move(received)) {}
  std::int32_t status() const noexcept { return status_; }
  const std::string& received_data() const noexcept { return received_; }

 private:
  std::int32_t status_;
  std::string received_;
};

}  // namespace exceptions

class IHttp {
 public:
  virtual ~IHttp() = default;
  // Ends the transfers in flight with the task library's cancellation.
  virtual void CancelAll() = 0;
  // Status 200 or HttpStatusFailure; HttpConnectFailure when the transfer fails (time-outs, TLS connect errors
  // and pinning failures are tried once more); KyrnError 87 for null headers.
  virtual HttpResult Get(const net::Url& url, const std::shared_ptr<const net::HttpHeaders>& headers) = 0;
};

}  // namespace plx::kyrn
