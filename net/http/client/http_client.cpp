#include "net/http/client/http_client.h"

#include "base/lifetime/singleton.h"
#include "tasks/processor/tasks_module.h"
#include "net/http/winhttp/winhttp_message_handler.h"

namespace plx::net {

namespace {

struct instance_holder {
  HttpClient client;
};

}  // namespace

HttpClient::HttpClient(std::shared_ptr<HttpMessageHandler> handler)
    : handler_(handler ? std::move(handler) : std::shared_ptr<HttpMessageHandler>(WinHttpMessageHandler::Create())),
      tasks_(tasklib::MakeTaskContainer()) {}

HttpClient::~HttpClient() {
  tasks_->cancel_and_wait(threading::infinite);
  tasks_.reset();
}

tasklib::task<HttpResponse> HttpClient::PerformAsync(std::shared_ptr<HttpRequest> request,
                                                     std::shared_ptr<HttpMessageHandlerHint> hint) {
  std::shared_ptr<HttpMessageHandler> handler = handler_.load();
  // The body runs inside the task's impersonation guard (task.h).
  return tasklib::submit(*tasks_, tasklib::GetTaskProcessor(), "HttpClient::PerformAsync",
                         [handler, request, hint]() -> HttpResponse {
                           HttpMessageHandler::Result result = handler->Perform(request, hint);
                           return HttpResponse{request, result.statusCode, std::move(result.statusText),
                                               std::move(result.hint)};
                         });
}

void HttpClient::CancelAll() { tasks_->get_low_level()->cancel_all(); }

void HttpClient::SetSettings(std::shared_ptr<const HttpSettings> settings) { handler_.load()->SetSettings(std::move(settings)); }

std::shared_ptr<const HttpSettings> HttpClient::GetSettings() const { return handler_.load()->GetSettings(); }

void HttpClient::SetProxySettings(std::shared_ptr<const ProxySettings> proxy) {
  handler_.load()->SetProxySettings(std::move(proxy));
}

void HttpClient::SetCertificateValidator(CertificateValidator validator) {
  handler_.load()->SetCertificateValidator(std::make_shared<const CertificateValidator>(std::move(validator)));
}

HttpClient& HttpClient::Instance() {
  return lifetime::basic_singleton<instance_holder, lifetime::const_longevity_traits<200999>>::instance().client;
}

}  // namespace plx::net
