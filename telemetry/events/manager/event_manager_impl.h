// The event manager: takes identities, session ends, events and flushes from producers on any thread and
// delivers them in submission order, first through its preprocessors and then to its consumers, on tasks of a
// serial queue drained on the global task processor. A producer only has its argument's version checked and
// dumped, and the delivery queued; it never waits for delivery.
//
// Threading: every operation from any thread. Delivery tasks of one manager never overlap. The consumer lock
// is held for a whole fan-out pass and by the consumer list's changes; the preprocessor lock only while its
// list is copied or changed, so preprocessors may call back into the manager. Close may be called from any
// thread but the manager's own delivery tasks and blocks until delivery has ended.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/mi/implementations.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_queue.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

// The ordered preprocessors of a manager.
struct EventManagerPreprocessor {
  std::mutex lock;
  std::vector<std::shared_ptr<IEventPreprocessor>> list;
};

// The synchronous delivery stage: every operation calls every consumer at once, in order of addition.
class EventManagerImpl final : public mi::Exportable<IEventManager> {
 public:
  static constexpr const char* type_name = "plx::event_manager::EventManagerImpl";
  unsigned InterfaceVersion() const override { return IEventManager::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) override;
  void SetUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override;
  void CloseSession(std::int32_t session) override;
  void SendEvent(const std::shared_ptr<const IEvent>& event) override;
  void Flush() override;
  void OnSessionChange(std::uint32_t, const WTSSESSION_NOTIFICATION*) override {}
  void AddConsumer(const std::shared_ptr<IEventConsumer>& consumer) override;
  void RemoveConsumer(const std::shared_ptr<IEventConsumer>& consumer) override;
  void AddBinarySender(const std::shared_ptr<IBinarySender>& sender) override;
  void RemoveBinarySender(const std::shared_ptr<IBinarySender>& sender) override;
  void AddPreprocessor(const std::shared_ptr<IEventPreprocessor>&) override {}
  void RemovePreprocessor(const std::shared_ptr<IEventPreprocessor>&) override {}

  // OnClose on every consumer in order, then an empty list.
  void CloseConsumers();

 private:
  template <class Call>
  void FanOut(const char* what, Call call);
  // Under the lock: OnClose of the first entry that `matches`, then its removal.
  template <class Match>
  void RemoveFirst(Match matches);

  std::mutex lock_;
  std::vector<std::shared_ptr<IEventConsumer>> consumers_;
};

class EventManager final : public mi::Exportable<IEventManager>, public std::enable_shared_from_this<EventManager> {
 public:
  static constexpr const char* type_name = "plx::event_manager::EventManager";

  EventManager();
  // Runs Close; on the manager's own delivery task it closes without waiting for the queue it drains.
  ~EventManager() override;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  unsigned InterfaceVersion() const override { return IEventManager::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) override;
  void SetUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override;
  void CloseSession(std::int32_t session) override;
  void SendEvent(const std::shared_ptr<const IEvent>& event) override;
  void Flush() override;
  void OnSessionChange(std::uint32_t code, const WTSSESSION_NOTIFICATION* notification) override;
  void AddConsumer(const std::shared_ptr<IEventConsumer>& consumer) override;
  void RemoveConsumer(const std::shared_ptr<IEventConsumer>& consumer) override;
  void AddBinarySender(const std::shared_ptr<IBinarySender>& sender) override;
  void RemoveBinarySender(const std::shared_ptr<IBinarySender>& sender) override;
  void AddPreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) override;
  void RemovePreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) override;

  // Delivers everything submitted before it, detaches every consumer (OnClose once each) and then every
  // preprocessor (OnClose(manager) once each). Later operations are accepted and reach nobody.
  void Close();

 private:
  // Queues a delivery task named `name`; `body` receives the manager.
  template <class Body>
  void Submit(const char* name, Body body);
  // false: a preprocessor stopped delivery.
  template <class Call>
  bool RunChain(Call call);
  void ClosePreprocessors();

  std::shared_ptr<EventManagerPreprocessor> preprocessors_;
  std::shared_ptr<EventManagerImpl> impl_;
  std::shared_ptr<tasklib::task_container> tasks_;
  std::shared_ptr<tasklib::task_queue_single_consumer> queue_;
};

}  // namespace plx::event_manager
