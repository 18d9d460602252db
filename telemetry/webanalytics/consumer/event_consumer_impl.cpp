// The web-analytics consumer's hit pipeline (see event_consumer_impl.h).
#include "telemetry/webanalytics/consumer/event_consumer_impl.h"

#include <exception>
#include <vector>

#include "base/helpers/co_initializer.h"
#include "net/http/messages/http_request.h"
#include "platform/base/wide.h"
#include "platform/com/network_list.h"
#include "platform/windows.h"
#include "telemetry/webanalytics/deployment.h"

namespace plx::event_manager::google_analytics {

namespace {

// No Internet only when the Network List Manager says so; a missing class or failed query counts as online.
bool IsMachineOnline() {
  wrappers::co_initializer com(COINIT_MULTITHREADED);
  INetworkListManager* manager = nullptr;
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                              reinterpret_cast<void**>(&manager))) ||
      !manager) {
    return true;
  }
  NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
  const HRESULT result = manager->GetConnectivity(&connectivity);
  manager->Release();
  if (FAILED(result)) return true;
  return (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
}

const log::LogSite kSendSite("evnt_ga", "E7A20802", __LINE__);

}  // namespace

void EventConsumerImpl::Write(int level, const std::string& text) const {
  const std::shared_ptr<log::ILogger> target = logger_ ? logger_->get_logger() : nullptr;
  if (target && target->IsEnabled(level)) target->Log(level, kSendSite, text.data(), text.size());
}

EventConsumerImpl::EventConsumerImpl(std::uint64_t sampling_id, std::shared_ptr<module_logger::logger> logger)
    : sampling_id_(sampling_id),
      sampling_filter_(std::make_shared<const EventFilter>()),
      account_filter_(std::make_shared<const EventAccountFilter>()),
      logger_(std::move(logger)),
      cancellation_(std::make_shared<tasklib::cancellation_base>()) {}

void EventConsumerImpl::AddTranslator(std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  general_.push_back(std::move(translator));
}

void EventConsumerImpl::AddTranslator(std::int32_t category, std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  by_category_.emplace(category, std::move(translator));
}

void EventConsumerImpl::AddTranslator(std::int32_t category, std::int32_t action,
                                      std::shared_ptr<IEventTranslator> translator) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  by_action_.emplace(std::make_pair(category, action), std::move(translator));
}

template <class Visit>
bool EventConsumerImpl::Walk(Visit visit) {
  const std::lock_guard<std::mutex> guard(translator_lock_);
  for (const auto& [key, translator] : by_action_) {
    if (visit(*translator)) return true;
  }
  for (const auto& [key, translator] : by_category_) {
    if (visit(*translator)) return true;
  }
  for (const auto& translator : general_) {
    if (visit(*translator)) return true;
  }
  return false;
}

void EventConsumerImpl::ForwardProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  Walk([&](IEventTranslator& t) {
    t.OnNewProductIdentity(identity);
    return false;
  });
}

void EventConsumerImpl::ForwardUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  Walk([&](IEventTranslator& t) {
    t.OnNewUserIdentity(session, identity);
    return false;
  });
}

bool EventConsumerImpl::IsSampledIn(const IEvent& event) {
  const SamplingSpec spec = sampling_filter_->GetSpec(event.GetType());
  std::int32_t divisor = spec.divisor;
  std::int32_t bucket = spec.bucket;
  if (spec.ask_translators &&
      !Walk([&](IEventTranslator& t) { return t.GetSampling(event, divisor, bucket); })) {
    return false;
  }
  return google_analytics::IsSampledIn(sampling_id_, divisor, bucket);
}

std::string EventConsumerImpl::GetTrackingId(const IEvent& event) {
  std::string tracking_id = platform::to_utf8(account_filter_->GetTrackingId(event.GetType()));
  if (!tracking_id.empty()) return tracking_id;
  std::string answer;
  if (Walk([&](IEventTranslator& t) { return t.GetTrackingId(event, answer); })) return answer;
  return webanalytics::kDefaultTrackingId;
}

std::string EventConsumerImpl::GetHitText(const IEvent& event, const std::string& tracking_id) {
  const EventType type = event.GetType();
  std::string text;
  const auto ask = [&](IEventTranslator& translator) {
    try {
      text = translator.Translate(event, tracking_id);
    } catch (const std::exception& failure) {
      if (const std::shared_ptr<log::ILogger> target = logger_ ? logger_->get_logger() : nullptr;
          target && target->IsEnabled(log::level::error)) {
        target->LogException(log::level::error, log::LogSite("evnt_ga", "E7A20801", __LINE__), failure, "", 0);
      }
      text.clear();
    }
    return !text.empty();
  };
  const std::lock_guard<std::mutex> guard(translator_lock_);
  const auto actions = by_action_.equal_range({type.first, type.second});
  for (auto it = actions.first; it != actions.second; ++it) {
    if (ask(*it->second)) return text;
  }
  const auto categories = by_category_.equal_range(type.first);
  for (auto it = categories.first; it != categories.second; ++it) {
    if (ask(*it->second)) return text;
  }
  for (const auto& translator : general_) {
    if (ask(*translator)) return text;
  }
  return {};
}

void EventConsumerImpl::ProcessEvent(const IEvent& event) {
  if (!IsMachineOnline() || !IsSampledIn(event)) return;
  const std::string tracking_id = GetTrackingId(event);
  const std::string text = GetHitText(event, tracking_id);
  if (!text.empty()) Send(text);
}

void EventConsumerImpl::Send(const std::string& text) {
  try {
    const net::Url url(webanalytics::kAnalyticsHost, "collect", "");
    auto body = std::make_shared<net::SimpleBufInputStream>(std::vector<std::uint8_t>(text.begin(), text.end()));
    auto response = std::make_shared<net::MemoryOutputStream>();
    const std::shared_ptr<net::HttpRequest> request =
        net::HttpRequest::CreatePost(url, net::HttpHeaders::Create(), body,
                                     net::HttpHeaders::Create(), response, cancellation_);
    const std::shared_ptr<net::HttpMessageHandler> transport = client_.GetHandler();
    const net::HttpMessageHandler::Result result = transport->Perform(request, nullptr);
    const bool succeeded = result.statusCode >= 200 && result.statusCode <= 299;
    Write(succeeded ? log::level::debug : log::level::warning,
          url.GetOrigin() + (succeeded ? " succeeded with status " : " failed with status ") +
              std::to_string(result.statusCode) + ".\n" + "\tPayload: " + text);
  } catch (const std::exception&) {
    Write(log::level::info, "plx::event_manager::google_analytics::EventConsumerImpl::Send: Event sending failed.");
  }
}

}  // namespace plx::event_manager::google_analytics

