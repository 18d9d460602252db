// The Kyrn HTTP client over the net library's HTTP client and libcurl transport of its own: whole-request
// time-out 30 s, certificate and host checks on, redirects followed, the fallback DNS servers of the setting
// "pxdef://config/KYRN/FallbackDnsServers" (read once, at construction). Every exchange is logged at debug
// level by its origin only: no path or query ever reaches a log line or a message.
//
// Threading: Get from any thread (each call has its own request, stream and response); CancelAll from any
// thread. The settings do not change after construction.
#pragma once

#include <chrono>
#include <string_view>

#include "net/http/client/http_client.h"
#include "net/http/messages/http_request.h"
#include "remote/kyrn/http/http.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

class CurlHttpImpl final : public ObjectBase<IHttp> {
 public:
  static constexpr std::chrono::milliseconds k_timeout{30000};

  // `timeout` other than the default only for tests: libcurl's clock is the host's, not the machine's.
  explicit CurlHttpImpl(IObjectInstances& instances, std::chrono::milliseconds timeout = k_timeout);
  ~CurlHttpImpl() override = default;

  void CancelAll() override;
  HttpResult Get(const net::Url& url, const std::shared_ptr<const net::HttpHeaders>& headers) override;

 private:
  HttpResult DoDataExchange(const net::Url& url, std::string_view request_data,
                            const std::shared_ptr<const net::HttpHeaders>& headers, net::HttpMethod method,
                            std::int32_t expected_status);
  void LogHeaders(const char* title, const net::HttpHeaders& headers) const;

  net::HttpClient client_;
};

}  // namespace plx::kyrn
