/*
 * Performs GET exchanges through one net::HttpClient that the constructor configures and all calls
 * on the object share. Get hands over to DoDataExchange, which makes a new request and body stream
 * for each attempt, blocks until the transfer ends and returns headers and body when the status is
 * the expected one. Transport errors are sorted by code into a second attempt, a cancellation or
 * HttpConnectFailure, while a finished transfer with another status becomes HttpStatusFailure.
 * CancelAll acts on the same client, so it reaches transfers that other threads are waiting for.
 */
#include "remote/kyrn/http/curl_http_impl.h"

#include <utility>

#include "framework/settings/property_path.h"
#include "net/http/curl/curl_message_handler.h"
#include "net/http/settings/http_settings.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/messages/http_streams.h"
#include "net/http/transfer/curl_http.h"
#include "remote/kyrn/registry/object_instances.h"
#include "tasks/cancel/cancellation.h"

namespace plx::kyrn {

namespace {

constexpr const wchar_t* k_fallback_dns_path = L"pxdef://config/KYRN/FallbackDnsServers";
constexpr int k_curl_aborted = 42;
constexpr int k_curl_timeout = 28;
constexpr int k_curl_tls_connect = 35;

std::shared_ptr<const net::HttpSettings> MakeSettings(settings::ISettings& settings,
                                                      std::chrono::milliseconds timeout) {
  auto made = std::make_shared<net::HttpSettings>();
  made->timeout = timeout;
  made->flags = 0;
  made->verifyPeer = true;
  made->verifyHost = true;
  made->followRedirects = true;
  // The setting is read here and nowhere else, so a changed server list takes effect only in a
  // newly constructed client.
  made->fallbackDnsServers =
      settings.GetPropertyOrDefaultStringVector(settings::PropertyPath(k_fallback_dns_path),
                                                net::DefaultFallbackDnsServers());
  return made;
}

// The transport's text with the URL replaced by its origin: a path or query never reaches a message.
std::string WithoutPath(std::string text, const net::Url& url) {
  const std::string full = url.ToString();
  const std::string origin = url.GetOrigin();
  if (full == origin) return text;
  // The search resumes behind the inserted origin, so replaced text is not scanned again and the
  // loop ends. With a 40-character URL and a 20-character origin, a match at 10 is replaced and
  // the next search starts at 30.
  for (std::size_t at = text.find(full); at != std::string::npos; at = text.find(full, at + origin.size())) {
    text.replace(at, full.size(), origin);
  }
  return text;
}

}  // namespace

CurlHttpImpl::CurlHttpImpl(IObjectInstances& instances, std::chrono::milliseconds timeout)
    : ObjectBase(instances, "kyrn_curl", "2F81C6A4"), client_(net::CurlMessageHandler::Create()) {
  client_.SetSettings(MakeSettings(Instances().GetSettings(), timeout));
}

void CurlHttpImpl::CancelAll() { client_.CancelAll(); }

HttpResult CurlHttpImpl::Get(const net::Url& url, const std::shared_ptr<const net::HttpHeaders>& headers) {
  // Only 200 counts as success: a 204 ends in HttpStatusFailure too.
  return DoDataExchange(url, {}, headers, net::HttpMethod::Get, 200);
}

void CurlHttpImpl::LogHeaders(const char* title, const net::HttpHeaders& headers) const {
  if (headers.Entries().empty() || !LogEnabled(log::debug)) return;
  Log(log::debug, __LINE__, "{}", title);
  for (const auto& [name, value] : headers.Entries()) Log(log::debug, __LINE__, "{}:{}", name, value);
}

HttpResult CurlHttpImpl::DoDataExchange(const net::Url& url, std::string_view request_data,
                                        const std::shared_ptr<const net::HttpHeaders>& headers,
                                        net::HttpMethod method, std::int32_t expected_status) {
  // Checked before anything else because LogHeaders dereferences the pointer further down.
  if (!headers) throw exceptions::KyrnError(87, "Null pointer to headers passed to DoDataExchange");
  const std::string origin = url.GetOrigin();
  std::string last_failure;
  // Two transfers at most: the first runs with attempts 2, a `continue` leads to the second with
  // 1, and another one reaches 0, where the text of the last failure is thrown.
  for (int attempts = 2;; --attempts) {
    if (attempts < 1) throw exceptions::HttpConnectFailure(last_failure);
    // Created inside the loop so that bytes received by a failed attempt cannot end up in front of
    // the next attempt's body.
    auto body = std::make_shared<net::MemoryOutputStream>();
    if (method != net::HttpMethod::Get) {
      throw exceptions::KyrnError(plx::exceptions::error_formatted, 87, "Missing implementation for http method: {}",
                                  static_cast<std::int32_t>(method));
    }
    auto request = net::HttpRequest::CreateGet(url, headers, net::HttpHeaders::Create(), body, nullptr);
    Log(log::debug, __LINE__, "About to communicate with {}", origin);
    LogHeaders("Request headers:", *headers);
    if (LogEnabled(log::debug)) Log(log::debug, __LINE__, "Request data: {}", std::string(request_data));

    net::HttpResponse response;
    try {
      response = client_.PerformAsync(request).get();
    } catch (const net::CertificatePinningFailed& e) {
      last_failure = log::FormatMessage("Communication with {} failed on certificate verification, code: {:x}, "
                                        "message: {}",
                                        origin, static_cast<std::uint32_t>(e.code()), WithoutPath(e.what(), url));
      Log(log::debug, __LINE__, "{}", last_failure);
      continue;
    } catch (const plx::exceptions::detail::base& e) {
      // A cancelled transfer leaves as the task library's cancellation, neither retried nor
      // reported as a connection failure.
      if (e.code() == k_curl_aborted) throw tasklib::canceled_exception();
      last_failure = log::FormatMessage("Communication with {} failed, code: {:x}, message: {}", origin,
                                        static_cast<std::uint32_t>(e.code()), WithoutPath(e.what(), url));
      // Only these two codes fall through to the retry; another code ends the call on the first
      // attempt. Messages show codes in hexadecimal, so 28 appears as 1c.
      if (e.code() != k_curl_timeout && e.code() != k_curl_tls_connect) {
        throw exceptions::HttpConnectFailure(last_failure);
      }
      Log(log::debug, __LINE__, "{}", last_failure);
      continue;
    } catch (const std::exception& e) {
      const std::string message =
          log::FormatMessage("Communication with {} failed, message: {}", origin, WithoutPath(e.what(), url));
      Log(log::warning, __LINE__, "Unknown exception caught: {}", message);
      throw exceptions::HttpConnectFailure(message);
    }

    HttpResult result;
    const std::int32_t status = response.statusCode;
    result.body.assign(body->Bytes().begin(), body->Bytes().end());
    // Replaces a null pointer with an empty header set, which keeps the promise of HttpResult and
    // lets the next lines dereference it.
    result.headers = request->responseHeaders ? request->responseHeaders : net::HttpHeaders::Create();
    Log(log::debug, __LINE__, "Response HTTP status: {}", status);
    LogHeaders("Response headers:", *result.headers);
    if (LogEnabled(log::debug)) Log(log::debug, __LINE__, "Response data: {}", result.body);
    // A wrong status is final: a 503 is thrown at once with its status and body, without using the
    // second attempt.
    if (status == expected_status) return result;
    throw exceptions::HttpStatusFailure(
        log::FormatMessage("Communication with {} failed. Http code: {}, curl code: {}, received data: {}", origin,
                           status, 0, result.body),
        status, result.body);
  }
}

}  // namespace plx::kyrn
