// The request and response records of the HTTP client. A caller builds a request (URL, method, headers, body,
// output, cancellation), a handler performs it and writes the response headers, the body, the modification time
// and the answering server's address back into it.
//
// Threading: the caller reads what the handler wrote only after the request's task has ended; a request is never
// shared by two running tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http/messages/http_headers.h"
#include "net/http/messages/http_streams.h"
#include "net/http/url.h"
#include "tasks/cancel/cancellation.h"

namespace plx::net {

enum class HttpMethod : std::int32_t {
  Delete = 1,
  Get = 2,
  Head = 3,
  Post = 5,
  Put = 6,
  Patch = 8,
};

class HttpMessageHandlerHint {
 public:
  virtual ~HttpMessageHandlerHint() = default;
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;

  static std::shared_ptr<HttpRequest> CreateGet(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                std::shared_ptr<HttpHeaders> responseHeaders,
                                                std::shared_ptr<IOutputStream> output,
                                                std::shared_ptr<tasklib::cancellation_ifc> cancellation);
  static std::shared_ptr<HttpRequest> CreatePut(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                std::shared_ptr<IInputStream> body,
                                                std::shared_ptr<HttpHeaders> responseHeaders,
                                                std::shared_ptr<IOutputStream> output,
                                                std::shared_ptr<tasklib::cancellation_ifc> cancellation);
  static std::shared_ptr<HttpRequest> CreatePost(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                 std::shared_ptr<IInputStream> body,
                                                 std::shared_ptr<HttpHeaders> responseHeaders,
                                                 std::shared_ptr<IOutputStream> output,
                                                 std::shared_ptr<tasklib::cancellation_ifc> cancellation);

  Url url;
  HttpMethod method = HttpMethod::Get;
  std::shared_ptr<tasklib::cancellation_ifc> cancellation;
  std::shared_ptr<const HttpHeaders> requestHeaders;
  std::shared_ptr<IInputStream> body;
  std::shared_ptr<HttpHeaders> responseHeaders;
  std::shared_ptr<IOutputStream> output;
  // In: non-zero makes a GET or HEAD conditional; out: the response's modification time (seconds since 1970 UTC).
  std::int64_t conditionTime = 0;
  // In: the address to connect to instead of the URL's host (synchronous WinHTTP handler); out: the server's.
  std::wstring serverAddress;
  // In: non-zero bounds this request as the settings' request time-out does, when it is the shorter: for a
  // caller that must not wait the settings' full time-out for one answer.
  std::chrono::milliseconds timeout{0};
};

struct HttpResponse {
  std::shared_ptr<HttpRequest> request;
  std::int32_t statusCode = 0;
  std::string statusText;
  std::shared_ptr<HttpMessageHandlerHint> hint;
};

}  // namespace plx::net
