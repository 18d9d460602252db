#include "telemetry/tolbin/event_consumer.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "tasks/processor/tasks_module.h"

namespace plx::event_manager::tolbin {

namespace {

const std::shared_ptr<tolbin_client::ITolbinClient>& Checked(const std::shared_ptr<tolbin_client::ITolbinClient>& c) {
  if (!c) throw exceptions::error(-1, "Event manager: empty argument.");
  mi::CheckPart(c);
  return c;
}

}  // namespace

EventConsumer::EventConsumer(const std::shared_ptr<tolbin_client::ITolbinClient>& client,
                             std::shared_ptr<module_logger::logger> logger)
    : impl_(std::make_shared<SyncEventConsumerImpl>(Checked(client), std::move(logger))),
      tasks_(tasklib::MakeTaskContainer()),
      queue_(tasklib::make_task_queue_single_consumer()) {}

EventConsumer::~EventConsumer() { tasks_->cancel_and_wait(threading::infinite); }

template <class Body>
void EventConsumer::Queue(const char* name, Body body) {
  std::shared_ptr<tasklib::basic_task> task =
      tasklib::make_task(name, [impl = impl_, body = std::move(body)]() mutable { body(*impl); });
  if (queue_->enqueue(task.get(), task)) {
    tasklib::submit_run_queue_tasks(*tasks_, tasklib::GetTaskProcessor(), queue_, false);
  }
}

void EventConsumer::OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  if (closed_.load()) return;
  if (!identity) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckProductIdentityVersion(*identity);
  Queue("Tolbin::EventConsumer::OnNewProductIdentity",
        [identity](SyncEventConsumerImpl& impl) { impl.OnNewProductIdentity(identity); });
}

void EventConsumer::OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  if (closed_.load()) return;
  if (!identity) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckUserIdentityVersion(*identity);
  Queue("Tolbin::EventConsumer::OnNewUserIdentity",
        [session, identity](SyncEventConsumerImpl& impl) { impl.OnNewUserIdentity(session, identity); });
}

void EventConsumer::OnCloseSession(std::int32_t session) {
  if (closed_.load()) return;
  Queue("Tolbin::EventConsumer::OnCloseSession",
        [session](SyncEventConsumerImpl& impl) { impl.OnCloseSession(session); });
}

void EventConsumer::OnNewEvent(const std::shared_ptr<const IEvent>& event) {
  if (closed_.load()) {
    throw exceptions::error(-1, "Event manager - Tolbin consumer: Event sent after tolbin consumer was closed.");
  }
  if (!event) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckEventVersion(*event);
  Queue("Tolbin::EventConsumer::OnNewEvent", [event](SyncEventConsumerImpl& impl) { impl.OnNewEvent(event); });
}

void EventConsumer::OnFlush() {
  if (closed_.load()) {
    throw exceptions::error(-1, "Event manager - Tolbin consumer: Flush called after tolbin consumer was closed.");
  }
  Queue("Tolbin::EventConsumer::OnFlush", [](SyncEventConsumerImpl& impl) { impl.OnFlush(); });
}

void EventConsumer::OnClose() {
  if (closed_.exchange(true)) return;
  Queue("Tolbin::EventConsumer::OnClose", [](SyncEventConsumerImpl& impl) { impl.OnClose(); });
  // The outcome is not looked at: past the limit the close goes on without this caller.
  tasks_->get_low_level()->wait(threading::timeout_from_seconds(60), false);
}

void EventConsumer::CheckTranslator(const std::shared_ptr<IEventTranslator>& translator) const {
  if (closed_.load()) {
    throw exceptions::error(-1, "Event manager - Tolbin consumer: Translator added after tolbin consumer was closed.");
  }
  if (!translator) throw exceptions::error(-1, "Event manager: empty argument.");
  mi::CheckPart(translator);
}

void EventConsumer::AddTranslator(const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(translator);
}

void EventConsumer::AddTranslator(std::int32_t first, const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(first, translator);
}

void EventConsumer::AddTranslator(std::int32_t first, std::int32_t second,
                                  const std::shared_ptr<IEventTranslator>& translator) {
  CheckTranslator(translator);
  impl_->AddTranslator(first, second, translator);
}

}  // namespace plx::event_manager::tolbin
