// The event manager and its delivery stage (see event_manager_impl.h).
#include "telemetry/events/manager/event_manager_impl.h"

#include <algorithm>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "tasks/processor/tasks_module.h"
#include "telemetry/events/manager/binary_resender.h"
#include "telemetry/events/manager/debug_dumps.h"
#include "telemetry/events/manager/logging.h"

namespace plx::event_manager {

namespace {

// The queue whose tasks this thread is running for a manager, so that a manager destroyed by its own task
// knows not to wait for that queue.
thread_local const tasklib::task_queue_ifc* t_draining = nullptr;

// Marks the queue for the length of one task and then restores the earlier mark. Restoring rather
// than clearing matters when a task of one manager drains another manager's queue on the same
// thread: the outer task must find its own mark again.
class DrainingScope {
 public:
  explicit DrainingScope(const tasklib::task_queue_ifc* queue) : previous_(t_draining) { t_draining = queue; }
  ~DrainingScope() { t_draining = previous_; }
  DrainingScope(const DrainingScope&) = delete;
  DrainingScope& operator=(const DrainingScope&) = delete;

 private:
  const tasklib::task_queue_ifc* previous_;
};

// A failing party never reaches the producer: logged, and delivery goes on. Cancellation passes.
template <class Call>
void Guarded(const char* what, Call call) {
  try {
    call();
  } catch (const std::exception& failure) {
    detail::LogFailure(what, failure);
  }
}

// Takes a callable instead of a text, so the dump is built only when a logger exists and its debug
// level is enabled.
template <class Make>
void Dump(Make make) {
  if (const auto logger = detail::Logger()) {
    log::MessageStream stream = logger->debug();
    if (stream.enabled()) stream << make();
  }
}

// Runs before the argument is dereferenced, so a null pointer becomes an error on the caller's
// thread.
template <class T>
void RequireArgument(const std::shared_ptr<T>& argument) {
  if (!argument) throw exceptions::error(-1, "Event manager: empty argument.");
}

}  // namespace

// --- EventManagerImpl -------------------------------------------------------------------------------------------

template <class Call>
void EventManagerImpl::FanOut(const char* what, Call call) {
  // Held across all the calls: consumers are called one at a time and the list cannot change under
  // the loop. A consumer must not add or remove consumers from its callback, because std::mutex is
  // not recursive.
  const std::lock_guard<std::mutex> guard(lock_);
  // Each call has its own guard, so one consumer's failure does not keep the item from those after
  // it.
  for (const std::shared_ptr<IEventConsumer>& consumer : consumers_) Guarded(what, [&] { call(*consumer); });
}

void EventManagerImpl::SetProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  FanOut("Consumer failed on a product identity: ", [&](IEventConsumer& c) { c.OnNewProductIdentity(identity); });
}

void EventManagerImpl::SetUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  FanOut("Consumer failed on a user identity: ", [&](IEventConsumer& c) { c.OnNewUserIdentity(session, identity); });
}

void EventManagerImpl::CloseSession(std::int32_t session) {
  FanOut("Consumer failed to close a session: ", [&](IEventConsumer& c) { c.OnCloseSession(session); });
}

void EventManagerImpl::SendEvent(const std::shared_ptr<const IEvent>& event) {
  FanOut("Consumer failed on an event: ", [&](IEventConsumer& c) { c.OnNewEvent(event); });
}

void EventManagerImpl::Flush() {
  FanOut("Consumer failed to flush: ", [](IEventConsumer& c) { c.OnFlush(); });
}

void EventManagerImpl::AddConsumer(const std::shared_ptr<IEventConsumer>& consumer) {
  const std::lock_guard<std::mutex> guard(lock_);
  // Duplicates are kept: a consumer added twice is called twice per item and needs two removals.
  consumers_.push_back(consumer);
}

template <class Match>
void EventManagerImpl::RemoveFirst(Match matches) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = std::find_if(consumers_.begin(), consumers_.end(), matches);
  if (found == consumers_.end()) return;
  // This copy keeps the consumer alive after its list entry is erased, until the method ends.
  const std::shared_ptr<IEventConsumer> consumer = *found;
  // Closing under the lock means that no delivery is running now and none reaches this entry
  // afterwards. A failure logged here does not stop the erase.
  Guarded("Consumer failed to close: ", [&] { consumer->OnClose(); });
  consumers_.erase(found);
}

void EventManagerImpl::RemoveConsumer(const std::shared_ptr<IEventConsumer>& consumer) {
  RemoveFirst([&](const std::shared_ptr<IEventConsumer>& entry) { return entry.get() == consumer.get(); });
}

void EventManagerImpl::AddBinarySender(const std::shared_ptr<IBinarySender>& sender) {
  // The resender's constructor may refuse the sender; it throws before the list is touched.
  AddConsumer(std::make_shared<BinaryResender>(sender));
}

// The list holds the wrapper, not the sender, so the match looks inside each resender for the
// sender's address.
void EventManagerImpl::RemoveBinarySender(const std::shared_ptr<IBinarySender>& sender) {
  RemoveFirst([&](const std::shared_ptr<IEventConsumer>& entry) {
    const auto* resender = dynamic_cast<const BinaryResender*>(entry.get());
    return resender && resender->Wraps(sender.get());
  });
}

void EventManagerImpl::CloseConsumers() {
  const std::lock_guard<std::mutex> guard(lock_);
  for (const std::shared_ptr<IEventConsumer>& consumer : consumers_) {
    Guarded("Consumer failed to close: ", [&] { consumer->OnClose(); });
  }
  // With the list emptied, a repeated call closes nobody twice.
  consumers_.clear();
}

// --- EventManager -----------------------------------------------------------------------------------------------

EventManager::EventManager()
    : preprocessors_(std::make_shared<EventManagerPreprocessor>()),
      impl_(std::make_shared<EventManagerImpl>()),
      tasks_(tasklib::MakeTaskContainer()),
      queue_(tasklib::make_task_queue_single_consumer()) {}

// An exception leaving a destructor would end the process, so a failed close is only logged.
EventManager::~EventManager() {
  try {
    Close();
  } catch (const std::exception& failure) {
    detail::LogFailure("Event manager failed to close: ", failure);
  }
}

template <class Body>
void EventManager::Submit(const char* name, Body body) {
  // The task owns a reference to the manager, so queued work keeps it alive and the destructor
  // cannot run before that work is released. shared_from_this requires the manager to be held by a
  // shared_ptr.
  std::shared_ptr<tasklib::basic_task> task =
      tasklib::make_task(name, [self = shared_from_this(), body = std::move(body)]() mutable {
        // Must come before the manager pointer below: locals are destroyed in reverse, so the mark
        // is still set if releasing that pointer destroys the manager.
        const DrainingScope scope(self->queue_.get());
        // Released inside the scope: a manager whose last reference this is closes without waiting for itself.
        const std::shared_ptr<EventManager> manager = std::move(self);
        body(*manager);
      });
  // A true answer leaves it to the caller to get the queue run, which Close relies on too.
  if (queue_->enqueue(task.get(), task)) {
    tasklib::submit_run_queue_tasks(*tasks_, tasklib::GetTaskProcessor(), queue_, false);
  }
}

template <class Call>
bool EventManager::RunChain(Call call) {
  std::vector<std::shared_ptr<IEventPreprocessor>> chain;
  {
    // The list is copied under the lock and called without it, so a preprocessor may add or remove
    // preprocessors from its callback. Such a change counts from the next run.
    const std::lock_guard<std::mutex> guard(preprocessors_->lock);
    chain = preprocessors_->list;
  }
  for (const std::shared_ptr<IEventPreprocessor>& preprocessor : chain) {
    // Stays true if the call throws: only an explicit false stops delivery, a failure does not.
    bool passed = true;
    Guarded("Preprocessor failed: ", [&] { passed = call(*preprocessor); });
    if (!passed) return false;
  }
  return true;
}

void EventManager::SetProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  RequireArgument(identity);
  // The version is checked before the dump, which already calls the identity's getters. Both
  // happen on the producer's thread, so a mismatch is thrown to the producer and nothing is
  // queued.
  CheckProductIdentityVersion(*identity);
  Dump([&] { return detail::DumpProductIdentity(*identity); });
  Submit("EventManager::SetProductIdentity", [identity](EventManager& m) {
    if (m.RunChain([&](IEventPreprocessor& p) { return p.OnNewProductIdentity(m, identity); })) {
      m.impl_->SetProductIdentity(identity);
    }
  });
}

void EventManager::SetUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  RequireArgument(identity);
  CheckUserIdentityVersion(*identity);
  Dump([&] { return detail::DumpUserIdentity(session, *identity); });
  // Also reached from inside a chain, when the default preprocessor finds a uuid. Queuing a
  // separate task lets the event being processed finish its own delivery instead of nesting a
  // second one in it.
  Submit("EventManager::SetUserIdentity", [session, identity](EventManager& m) {
    if (m.RunChain([&](IEventPreprocessor& p) { return p.OnNewUserIdentity(m, session, identity); })) {
      m.impl_->SetUserIdentity(session, identity);
    }
  });
}

void EventManager::CloseSession(std::int32_t session) {
  Submit("EventManager::CloseSession", [session](EventManager& m) {
    // The constant true lets every preprocessor hear of the close, and the chain's result is
    // ignored: a session's end cannot be held back from the consumers.
    m.RunChain([&](IEventPreprocessor& p) {
      p.OnCloseSession(m, session);
      return true;
    });
    m.impl_->CloseSession(session);
  });
}

void EventManager::SendEvent(const std::shared_ptr<const IEvent>& event) {
  RequireArgument(event);
  CheckEventVersion(*event);
  Dump([&] { return detail::DumpEvent(*event); });
  // The task shares the event rather than copying it, so the producer must not change it after
  // this call.
  Submit("EventManager::SendEvent", [event](EventManager& m) {
    if (m.RunChain([&](IEventPreprocessor& p) { return p.OnNewEvent(m, event); })) m.impl_->SendEvent(event);
  });
}

// Preprocessors have no flush operation, so the task goes straight to the consumers. It uses the
// same queue as the events.
void EventManager::Flush() {
  Submit("EventManager::Flush", [](EventManager& m) { m.impl_->Flush(); });
}

void EventManager::OnSessionChange(std::uint32_t code, const WTSSESSION_NOTIFICATION* notification) {
  // The cast matches the one used for an event's own session, so both name a session by the same
  // number.
  if (notification && code == WTS_SESSION_LOGOFF) CloseSession(static_cast<std::int32_t>(notification->dwSessionId));
}

void EventManager::AddConsumer(const std::shared_ptr<IEventConsumer>& consumer) {
  RequireArgument(consumer);
  CheckConsumerVersion(*consumer);
  // Acts at once, not through the queue: it waits for a delivery in progress, and the new consumer
  // then also receives items queued earlier but not yet delivered.
  impl_->AddConsumer(consumer);
}

void EventManager::RemoveConsumer(const std::shared_ptr<IEventConsumer>& consumer) { impl_->RemoveConsumer(consumer); }

void EventManager::AddBinarySender(const std::shared_ptr<IBinarySender>& sender) {
  RequireArgument(sender);
  mi::CheckPart(sender);
  impl_->AddBinarySender(sender);
}

void EventManager::RemoveBinarySender(const std::shared_ptr<IBinarySender>& sender) {
  impl_->RemoveBinarySender(sender);
}

void EventManager::AddPreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) {
  RequireArgument(preprocessor);
  mi::CheckPart(preprocessor);
  const std::lock_guard<std::mutex> guard(preprocessors_->lock);
  // Preprocessors run in the order they were added, so an earlier one can stop an item before
  // later ones see it.
  preprocessors_->list.push_back(preprocessor);
}

void EventManager::RemovePreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) {
  if (!preprocessor) return;
  {
    const std::lock_guard<std::mutex> guard(preprocessors_->lock);
    // Removes every entry of this preprocessor, unlike consumer removal, which takes one.
    std::erase_if(preprocessors_->list, [&](const auto& entry) { return entry.get() == preprocessor.get(); });
  }
  // Called once, outside the lock, so the preprocessor may use the manager here. It is called even
  // if the preprocessor was not in the list.
  Guarded("Preprocessor failed to close: ", [&] { preprocessor->OnClose(*this); });
}

void EventManager::ClosePreprocessors() {
  std::vector<std::shared_ptr<IEventPreprocessor>> taken;
  {
    const std::lock_guard<std::mutex> guard(preprocessors_->lock);
    // Emptying the list under the lock leaves nothing for a second call to close, and OnClose then
    // runs without the lock.
    taken.swap(preprocessors_->list);
  }
  for (const std::shared_ptr<IEventPreprocessor>& preprocessor : taken) {
    Guarded("Preprocessor failed to close: ", [&] { preprocessor->OnClose(*this); });
  }
}

void EventManager::Close() {
  // Waiting here for the queue would mean waiting for the very task that is running this code,
  // which would never end.
  if (t_draining == queue_.get()) {
    // Destroyed by one of its own tasks: the queue being drained holds nothing more of this manager.
    impl_->CloseConsumers();
    ClosePreprocessors();
    return;
  }
  // Captures the delivery stage, not the manager: during destruction shared_from_this would throw,
  // and the stage must outlive the task.
  std::shared_ptr<tasklib::basic_task> close =
      tasklib::make_task("EventManager::Close", [impl = impl_] { impl->CloseConsumers(); });
  // Either this thread drains the queue itself, or another runner already has it and this thread
  // waits until the close task has ended.
  if (queue_->enqueue(close.get(), close)) {
    queue_->run_all(*tasklib::GetTaskProcessor());
  } else {
    close->ended_state()->wait(threading::infinite);
  }
  // Runs of the queue submitted earlier may still be finishing; they must end before the members
  // are destroyed.
  tasks_->get_low_level()->wait(threading::infinite, false);
  // Comes last, when no chain can be running any more. A preprocessor that submits work from
  // OnClose during destruction gets std::bad_weak_ptr from shared_from_this, which is logged.
  ClosePreprocessors();
}

}  // namespace plx::event_manager
