// The web-analytics consumer: an event consumer that turns every call of its event manager into a named task
// of its own serial queue, so the manager never waits for the network; OnClose is the one call that waits, for
// everything queued before it (a request still stalled after 5 seconds is cancelled).
//
// Threading: every operation from any thread. The queue's tasks run one at a time on the global task
// processor, or, during OnClose without an active drainer, on the closing thread. The closed flag is written
// once, by OnClose.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/mi/implementations.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_queue.h"
#include "telemetry/webanalytics/consumer/event_consumer_impl.h"
#include "telemetry/webanalytics/consumer/interfaces.h"

namespace plx::event_manager::google_analytics {

class EventConsumer final : public mi::Exportable<google_analytics::IEventConsumer> {
 public:
  static constexpr const char* type_name = "plx::event_manager::google_analytics::EventConsumer";

  EventConsumer(std::uint64_t sampling_id, std::shared_ptr<module_logger::logger> logger);
  // Cancels the tasks still registered and waits for them without a time limit.
  ~EventConsumer() override;
  EventConsumer(const EventConsumer&) = delete;
  EventConsumer& operator=(const EventConsumer&) = delete;

  unsigned InterfaceVersion() const override { return event_manager::IEventConsumer::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Ignored once closed; plx::WrongIfcVersion for an identity of another version.
  void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) override;
  void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override;
  void OnCloseSession(std::int32_t) override {}
  // Throws once closed ("Event manager: Event sent after Google Analytics consumer was closed.").
  void OnNewEvent(const std::shared_ptr<const IEvent>& event) override;
  void OnFlush() override {}
  void OnClose() override;

  unsigned GaInterfaceVersion() const override { return ga_interface_version; }
  void SetConsumerValue(std::int32_t value) override { impl_->value.exchange(value); }
  void SetProxySettings(std::shared_ptr<const net::ProxySettings> settings) override;
  std::shared_ptr<const net::ProxySettings> GetProxySettings() const override;
  void SetHttpSettings(std::shared_ptr<const net::HttpSettings> settings) override;
  std::shared_ptr<const net::HttpSettings> GetHttpSettings() const override;
  std::int32_t GetConsumerValue() const override { return impl_->value.load(); }
  void AddTranslator(const std::shared_ptr<IEventTranslator>& translator) override;
  void AddTranslator(std::int32_t category, const std::shared_ptr<IEventTranslator>& translator) override;
  void AddTranslator(std::int32_t category, std::int32_t action,
                     const std::shared_ptr<IEventTranslator>& translator) override;

 private:
  template <class Body>
  void Queue(const char* name, Body body);

  std::atomic<bool> closed_{false};
  std::shared_ptr<EventConsumerImpl> impl_;
  std::shared_ptr<tasklib::task_container> tasks_;
  std::shared_ptr<tasklib::task_queue_single_consumer> queue_;
};

}  // namespace plx::event_manager::google_analytics
