// The state of a web-analytics consumer that its queued tasks share: the translators in their three
// collections, the HTTP client, the sampling id and the two filters, and the hit pipeline that runs one event
// through connectivity, sampling, tracking id and hit text to the post of the analytics host's "collect".
//
// Threading: the pipeline and the identity walks run on the consumer's serial queue. The translator lock
// guards the collections for every registration and every walk, and is never held while a request is sent.
// The request in flight can be cancelled from any thread (CancelRequests).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/log/component/component_logger.h"
#include "net/http/client/http_client.h"
#include "tasks/cancel/cancellation.h"
#include "telemetry/webanalytics/consumer/event_filters.h"
#include "telemetry/webanalytics/consumer/interfaces.h"

namespace plx::event_manager::google_analytics {

class EventConsumerImpl {
 public:
  EventConsumerImpl(std::uint64_t sampling_id, std::shared_ptr<module_logger::logger> logger);

  std::atomic<std::int32_t> value{0};
  // Tasks handled so far: OnClose tells a queue at work from a stalled one.
  std::atomic<std::uint64_t> progress{0};

  void AddTranslator(std::shared_ptr<IEventTranslator> translator);
  void AddTranslator(std::int32_t category, std::shared_ptr<IEventTranslator> translator);
  void AddTranslator(std::int32_t category, std::int32_t action, std::shared_ptr<IEventTranslator> translator);

  void ForwardProductIdentity(const std::shared_ptr<const IProductIdentity>& identity);
  void ForwardUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity);
  // The hit pipeline of one event; drops it silently when offline, sampled out or without a hit text.
  void ProcessEvent(const IEvent& event);
  // Posts `text` to the analytics host; every failure is logged, never raised, never retried.
  void Send(const std::string& text);
  // Cancels the request in flight and every later one.
  void CancelRequests() { cancellation_->cancel(); }

  net::HttpClient& client() { return client_; }

 private:
  // Calls `visit` on every translator (by category and action, by category, general) until it answers true.
  template <class Visit>
  bool Walk(Visit visit);
  void Write(int level, const std::string& text) const;
  bool IsSampledIn(const IEvent& event);
  std::string GetTrackingId(const IEvent& event);
  std::string GetHitText(const IEvent& event, const std::string& tracking_id);

  std::mutex translator_lock_;
  std::multimap<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<IEventTranslator>> by_action_;
  std::multimap<std::int32_t, std::shared_ptr<IEventTranslator>> by_category_;
  std::list<std::shared_ptr<IEventTranslator>> general_;
  net::HttpClient client_;
  std::uint64_t sampling_id_;
  std::shared_ptr<const EventFilter> sampling_filter_;
  std::shared_ptr<const EventAccountFilter> account_filter_;
  std::shared_ptr<module_logger::logger> logger_;
  std::shared_ptr<tasklib::cancellation_base> cancellation_;
};

}  // namespace plx::event_manager::google_analytics
