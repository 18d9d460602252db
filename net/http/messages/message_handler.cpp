#include "net/http/messages/message_handler.h"

#include "net/http/proxy/global_proxy.h"
#include "tasks/cancel/this_task.h"

namespace plx::net {

HttpMessageHandler::HttpMessageHandler() : settings_(std::make_shared<const HttpSettings>()) {}

std::shared_ptr<const ProxySettings> HttpMessageHandler::GetProxySettings() const {
  if (auto own = proxy_.load()) return own;
  return GlobalProxy::GetOrDefault();
}

void HttpMessageHandler::SetProxySettings(std::shared_ptr<const ProxySettings> proxy) { proxy_.store(std::move(proxy)); }

std::shared_ptr<const HttpSettings> HttpMessageHandler::GetSettings() const { return settings_.load(); }

void HttpMessageHandler::SetSettings(std::shared_ptr<const HttpSettings> settings) {
  if (!settings) throw exceptions::error(-1, "Settings of HttpMessageHandler cannot be null!");
  settings_.store(std::move(settings));
}

std::shared_ptr<const CertificateValidator> HttpMessageHandler::GetCertificateValidator() const {
  return validator_.load();
}

void HttpMessageHandler::SetCertificateValidator(std::shared_ptr<const CertificateValidator> validator) {
  validator_.store(std::move(validator));
}

HttpMessageHandler::Result RunWithProxyFallback(HttpRequest& request, bool use_proxy, bool fallback,
                                                const std::function<HttpMessageHandler::Result(bool)>& attempt) {
  if (!use_proxy || !fallback) return attempt(use_proxy);
  try {
    return attempt(true);
  } catch (const exceptions::detail::base&) {
    if (tasklib::this_task::is_cancelled()) throw;
    if (request.cancellation && request.cancellation->is_cancelled()) throw;
    // The direct attempt must carry the whole body, not what the proxied one left unread.
    if (request.body && request.body->Seek(0, 0) != 0) throw;
  }
  return attempt(false);
}

}  // namespace plx::net
