#include "net/http/messages/http_request.h"

namespace plx::net {

namespace {

std::shared_ptr<HttpRequest> make(const Url& url, HttpMethod method, std::shared_ptr<const HttpHeaders> requestHeaders,
                                  std::shared_ptr<IInputStream> body, std::shared_ptr<HttpHeaders> responseHeaders,
                                  std::shared_ptr<IOutputStream> output,
                                  std::shared_ptr<tasklib::cancellation_ifc> cancellation) {
  auto request = std::make_shared<HttpRequest>();
  request->url = url;
  request->method = method;
  request->requestHeaders = std::move(requestHeaders);
  request->body = std::move(body);
  request->responseHeaders = std::move(responseHeaders);
  request->output = std::move(output);
  request->cancellation = std::move(cancellation);
  return request;
}

}  // namespace

std::shared_ptr<HttpRequest> HttpRequest::CreateGet(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                    std::shared_ptr<HttpHeaders> responseHeaders,
                                                    std::shared_ptr<IOutputStream> output,
                                                    std::shared_ptr<tasklib::cancellation_ifc> cancellation) {
  return make(url, HttpMethod::Get, std::move(requestHeaders), nullptr, std::move(responseHeaders), std::move(output),
              std::move(cancellation));
}

std::shared_ptr<HttpRequest> HttpRequest::CreatePut(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                    std::shared_ptr<IInputStream> body,
                                                    std::shared_ptr<HttpHeaders> responseHeaders,
                                                    std::shared_ptr<IOutputStream> output,
                                                    std::shared_ptr<tasklib::cancellation_ifc> cancellation) {
  return make(url, HttpMethod::Put, std::move(requestHeaders), std::move(body), std::move(responseHeaders),
              std::move(output), std::move(cancellation));
}

std::shared_ptr<HttpRequest> HttpRequest::CreatePost(const Url& url, std::shared_ptr<const HttpHeaders> requestHeaders,
                                                     std::shared_ptr<IInputStream> body,
                                                     std::shared_ptr<HttpHeaders> responseHeaders,
                                                     std::shared_ptr<IOutputStream> output,
                                                     std::shared_ptr<tasklib::cancellation_ifc> cancellation) {
  return make(url, HttpMethod::Post, std::move(requestHeaders), std::move(body), std::move(responseHeaders),
              std::move(output), std::move(cancellation));
}

}  // namespace plx::net
