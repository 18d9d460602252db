// The fetch of one revocation list: a private HTTP client with fresh settings and the fallback resolvers of
// the download layer; http and https only, redirects included (the transport allows no other scheme); an
// answer beyond 10 MiB counts as a failed fetch.
#include <exception>
#include <memory>

#include "net/http/client/http_client.h"
#include "net/http/curl/curl_message_handler.h"
#include "net/http/settings/http_settings.h"
#include "net/http/messages/http_request.h"
#include "net/http/messages/http_streams.h"
#include "net/http/transfer/curl_http.h"
#include "remote/kyrn/jws/crl_cache.h"

namespace plx::jwsutils {

namespace {
constexpr const char* k_source = "505EA5D2";
constexpr std::uint64_t k_largest_list = 10ULL * 1024 * 1024;
}  // namespace

std::string FetchCrl(const std::string& url, const Logger& logger) {
  try {
    net::HttpClient client(net::CurlMessageHandler::Create());
    auto settings = std::make_shared<net::HttpSettings>();
    settings->fallbackDnsServers = net::DefaultFallbackDnsServers();
    settings->maxResponseSize = k_largest_list;
    client.SetSettings(settings);
    auto body = std::make_shared<net::MemoryOutputStream>();
    auto request = net::HttpRequest::CreateGet(net::Url::FromUtf8String(url.c_str()), net::HttpHeaders::Create(),
                                               net::HttpHeaders::Create(), body, nullptr);
    const net::HttpResponse response = client.PerformAsync(request).get();
    if (response.statusCode < 200 || response.statusCode > 299) {
      WriteLog(logger, k_source, log::error, __LINE__, "Get data failed: {}", response.statusCode);
      return {};
    }
    if (body->Bytes().size() > k_largest_list) return {};
    return std::string(body->Bytes().begin(), body->Bytes().end());
  } catch (const std::exception&) {
    WriteLog(logger, k_source, log::warning, __LINE__, "Failed to get crl content");
    return {};
  }
}

}  // namespace plx::jwsutils
