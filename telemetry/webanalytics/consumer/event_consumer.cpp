// The web-analytics consumer's queue (see event_consumer.h).
#include "telemetry/webanalytics/consumer/event_consumer.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "tasks/processor/tasks_module.h"

namespace plx::event_manager::google_analytics {

namespace {

// How long OnClose lets the queue stand still (a request stalled) before it cancels the request.
constexpr threading::duration kCloseGrace = 5'000'000;

void CheckTranslator(const std::shared_ptr<IEventTranslator>& translator) {
  if (!translator) throw exceptions::error(-1, "Event manager: empty argument.");
  mi::CheckInterfaceBaseVersion(*translator);
  mi::CheckInterfaceVersion(*translator, IEventTranslator::type_name, IEventTranslator::interface_version);
}

}  // namespace

EventConsumer::EventConsumer(std::uint64_t sampling_id, std::shared_ptr<module_logger::logger> logger)
    : impl_(std::make_shared<EventConsumerImpl>(sampling_id, std::move(logger))),
      tasks_(tasklib::MakeTaskContainer()),
      queue_(tasklib::make_task_queue_single_consumer()) {}

EventConsumer::~EventConsumer() {
  impl_->CancelRequests();
  tasks_->cancel_and_wait(threading::infinite);
}

template <class Body>
void EventConsumer::Queue(const char* name, Body body) {
  std::shared_ptr<tasklib::basic_task> task =
      tasklib::make_task(name, [impl = impl_, body = std::move(body)]() mutable {
        body(*impl);
        impl->progress.fetch_add(1);
      });
  if (queue_->enqueue(task.get(), task)) {
    tasklib::submit_run_queue_tasks(*tasks_, tasklib::GetTaskProcessor(), queue_, false);
  }
}

void EventConsumer::OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  if (closed_.load() || !identity) return;
  CheckProductIdentityVersion(*identity);
  Queue("GA::EventConsumer::OnNewProductIdentity",
        [identity](EventConsumerImpl& impl) { impl.ForwardProductIdentity(identity); });
}

void EventConsumer::OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  if (closed_.load() || !identity) return;
  CheckUserIdentityVersion(*identity);
  Queue("GA::EventConsumer::OnNewUserIdentity",
        [session, identity](EventConsumerImpl& impl) { impl.ForwardUserIdentity(session, identity); });
}

void EventConsumer::OnNewEvent(const std::shared_ptr<const IEvent>& event) {
  if (closed_.load()) {
    throw exceptions::error(-1, "Event manager: Event sent after Google Analytics consumer was closed.");
  }
  if (!event) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckEventVersion(*event);
  Queue("GA::EventConsumer::OnNewEvent", [event](EventConsumerImpl& impl) { impl.ProcessEvent(*event); });
}

void EventConsumer::OnClose() {
  closed_.store(true);
  // The requests run on the queue itself, so once the close task runs none is in flight.
  std::shared_ptr<tasklib::basic_task> close = tasklib::make_task("GA::EventConsumer::OnClose", [] {});
  // A drainer submitted earlier may start first and take the close task too: then it is waited for.
  if (queue_->enqueue(close.get(), close)) queue_->run_all(*tasklib::GetTaskProcessor());
  // A queue that goes on handling its tasks is waited for; one that stands still for the grace is cancelled.
  std::uint64_t seen = impl_->progress.load();
  while (!close->ended_state()->wait(kCloseGrace)) {
    const std::uint64_t now = impl_->progress.load();
    if (now != seen) {
      seen = now;
      continue;
    }
    impl_->CancelRequests();
    close->ended_state()->wait(threading::infinite);
    break;
  }
}

void EventConsumer::SetProxySettings(std::shared_ptr<const net::ProxySettings> settings) {
  impl_->client().SetProxySettings(std::move(settings));
}

std::shared_ptr<const net::ProxySettings> EventConsumer::GetProxySettings() const {
  return impl_->client().GetHandler()->GetProxySettings();
}

void EventConsumer::SetHttpSettings(std::shared_ptr<const net::HttpSettings> settings) {
  impl_->client().SetSettings(std::move(settings));
}

std::shared_ptr<const net::HttpSettings> EventConsumer::GetHttpSettings() const {
  return impl_->client().GetSettings();
}

void EventConsumer::AddTranslator(const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(translator);
}

void EventConsumer::AddTranslator(std::int32_t category, const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(category, translator);
}

void EventConsumer::AddTranslator(std::int32_t category, std::int32_t action,
                                  const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(category, action, translator);
}

}  // namespace plx::event_manager::google_analytics

