#include "offers/tracking/tracking_base.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "net/http/client/http_client.h"
#include "net/http/messages/http_headers.h"
#include "net/http/messages/http_request.h"
#include "net/http/url.h"
#include "platform/base/wide.h"
#include "tasks/cancel/this_task.h"

namespace plx::tracking::detail {

namespace {

std::string JoinPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [key, value] : pairs) {
    if (!text.empty()) text += '&';
    text += key + "=" + value;
  }
  return text;
}

// The answer of `response`, or nothing when `limit` passed first (the transfer is then cancelled). The
// calling task's cancellation cancels the transfer too and leaves with canceled_exception.
std::int32_t AwaitStatus(const tasklib::task<net::HttpResponse>& response, threading::duration limit) {
  const auto registration = tasklib::this_task::register_cancellation_callback_without_cancelation_check(
      [response] { response.cancel(); });
  tasklib::this_task::throw_if_cancelled();
  if (!response.wait_for(limit)) {
    response.cancel();
    response.wait_for(threading::infinite);
    tasklib::this_task::throw_if_cancelled();
    throw std::runtime_error("no answer within the time limit");
  }
  tasklib::this_task::throw_if_cancelled();
  return response.get().statusCode;
}

}  // namespace

TrackingBase::TrackingBase() : tasks_(tasklib::MakeTaskContainer()) {}

TrackingBase::~TrackingBase() { CloseTasks(); }

void TrackingBase::CloseTasks() {
  if (tasks_) tasks_->cancel_and_wait(threading::infinite);
}

std::string TrackingBase::MakeEventUrl(const std::wstring& base_url, const EventParams& params) {
  std::string url = platform::to_utf8(base_url);
  if (params.query.empty()) return url;
  if (url.empty() || url.back() != '/') url += '/';
  return url + "?" + net::MakeQueryString(params.query);
}

int TrackingBase::SendEvent(const log::LogSite& site, const std::wstring& base_url, const EventParams& params,
                            int max_attempts, threading::duration response_limit) {
  const std::string text = MakeEventUrl(base_url, params);
  const auto request = net::HttpRequest::CreatePost(net::Url::FromUtf8String(text.c_str()), net::HttpHeaders::Create(),
                                                    nullptr, nullptr, nullptr, nullptr);
  const std::string body = JoinPairs(params.body);
  int status = 0;
  for (int attempt = 1;; ++attempt) {
    tasklib::this_task::throw_if_cancelled();
    log::Info(site, "Sending event (attempt: {}). Url: '{}', body_params: '{}'", attempt, text, body);
    try {
      status = AwaitStatus(net::HttpClient::Instance().PerformAsync(request), response_limit);
      log::Info(site, "Event HTTP status code: '{}'", status);
    } catch (const std::exception& e) {
      log::Info(site, "Event exception: '{}'", e.what());
    }
    if ((status >= 200 && status < 300) || attempt >= max_attempts) return status;
    std::int64_t minutes = 1;
    for (int i = 1; i < attempt; ++i) minutes *= 4;
    tasklib::this_task::sleep_for(threading::timeout_from_minutes(static_cast<std::int32_t>(minutes)));
  }
}

}  // namespace plx::tracking::detail
