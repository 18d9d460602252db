#include "offers/tracking/tracking_base.h"

#include <cstdint>
#include <exception>

#include "net/http/client/http_client.h"
#include "net/http/messages/http_headers.h"
#include "net/http/messages/http_request.h"
#include "net/http/url.h"
#include "platform/base/wide.h"
#include "tasks/cancel/this_task.h"
#include "tasks/threading/durations.h"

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
                            int max_attempts, std::chrono::milliseconds answer_limit) {
  const std::string text = MakeEventUrl(base_url, params);
  const auto request = net::HttpRequest::CreatePost(net::Url::FromUtf8String(text.c_str()), net::HttpHeaders::Create(),
                                                    nullptr, nullptr, nullptr, nullptr);
  request->timeout = answer_limit;
  const std::string body = JoinPairs(params.body);
  int status = 0;
  for (int attempt = 1;; ++attempt) {
    tasklib::this_task::throw_if_cancelled();
    log::Info(site, "Sending event (attempt: {}). Url: '{}', body_params: '{}'", attempt, text, body);
    try {
      // Not cancelled with the task: a report in flight gets its answer (the transport bounds the wait).
      status = net::HttpClient::Instance().PerformAsync(request).get().statusCode;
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
