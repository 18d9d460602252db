// The telemetry consumer: an event consumer that turns every call of its event manager into a named task of
// its own serial queue, so the manager never waits for translation or for the telemetry client. OnClose is
// the one call that waits: up to 60 seconds for the tasks queued before it and its own close task.
//
// Threading: every operation from any thread. The queue's tasks run one at a time on the global task
// processor. The closed flag is written once, by OnClose.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/mi/implementations.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_queue.h"
#include "telemetry/tolbin/interfaces.h"
#include "telemetry/tolbin/sync_event_consumer.h"

namespace plx::event_manager::tolbin {

class EventConsumer final : public mi::Exportable<tolbin::IEventConsumer> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::EventConsumer";

  // plx::WrongIfcVersion for a client of another interface version.
  EventConsumer(const std::shared_ptr<tolbin_client::ITolbinClient>& client,
                std::shared_ptr<module_logger::logger> logger);
  // Cancels the tasks not yet finished and waits for them without a time limit.
  ~EventConsumer() override;
  EventConsumer(const EventConsumer&) = delete;
  EventConsumer& operator=(const EventConsumer&) = delete;

  unsigned InterfaceVersion() const override { return event_manager::IEventConsumer::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Ignored once closed; plx::WrongIfcVersion for an identity of another version.
  void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) override;
  void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override;
  void OnCloseSession(std::int32_t session) override;
  // Throw once closed (the errors of the consumer's Part).
  void OnNewEvent(const std::shared_ptr<const IEvent>& event) override;
  void OnFlush() override;
  void OnClose() override;

  unsigned TolbinInterfaceVersion() const override { return tolbin_interface_version; }
  void SetConsumerValue(std::int32_t value) override { impl_->SetValue(value); }
  std::int32_t GetConsumerValue() const override { return impl_->GetValue(); }
  void AddTranslator(const std::shared_ptr<IEventTranslator>& translator) override;
  void AddTranslator(std::int32_t first, const std::shared_ptr<IEventTranslator>& translator) override;
  void AddTranslator(std::int32_t first, std::int32_t second,
                     const std::shared_ptr<IEventTranslator>& translator) override;

 private:
  template <class Body>
  void Queue(const char* name, Body body);
  void CheckTranslator(const std::shared_ptr<IEventTranslator>& translator) const;

  std::atomic<bool> closed_{false};
  std::shared_ptr<SyncEventConsumerImpl> impl_;
  std::shared_ptr<tasklib::task_container> tasks_;
  std::shared_ptr<tasklib::task_queue_single_consumer> queue_;
};

}  // namespace plx::event_manager::tolbin
