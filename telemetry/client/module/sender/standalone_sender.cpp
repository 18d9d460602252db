/*
 * Takes events from clients, sorts them into the queues of their product and runs the tasks that
 * send the resulting records. SendEvent filters a copy of the event and passes it to a queue;
 * StartSending sets up the delayed and periodic sends that later empty the queues through the
 * shared record sender. Close sets the closed flag before it moves events and stops the schedule,
 * and the end of the repetition then leads to FinishSending. The tasks started there use a plain
 * pointer to the sender, so its destructor waits for the task container.
 */
#include "telemetry/client/module/sender/standalone_sender.h"

#include <exception>
#include <sstream>

#include "framework/exceptions/exceptions.h"
#include "framework/registrations/keep_registered.h"
#include "platform/windows.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/repetitive_task.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/workers/task_queue.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/records/formats/record_registry.h"

namespace plx::tolbin_client {

namespace {

// In microseconds, so 30 seconds.
constexpr threading::duration k_delayed_send = 30LL * 1000 * 1000;

// Numbers 3, 1 and 2 become " 3.1.2"; the leading space separates them from the colon in the log
// line, and an empty type gives an empty text.
std::string TypeText(const EventType& type) {
  std::ostringstream text;
  for (std::size_t i = 0; i < type.size(); ++i) text << (i == 0 ? " " : ".") << type[i];
  return text.str();
}

// One product's std::exception is logged under the given name and does not keep the others from
// their turn. Callers pass the copy from Registrations, so the action may take other locks.
template <class F>
void ForEachLogged(const std::map<std::int32_t, std::shared_ptr<TolbinProductEventQueue>>& entries, const char* what,
                   F action) {
  for (const auto& [code, entry] : entries) {
    try {
      action(*entry);
    } catch (const std::exception& e) {
      ClientLog().error() << what << ": " << e.what();
    }
  }
}

}  // namespace

std::shared_ptr<TolbinStandAloneSender> TolbinStandAloneSender::Create(const std::wstring& storage_folder) {
  // The shared pointer has to exist before InitializeRecordSending, since weak_from_this would
  // give an empty pointer inside the constructor.
  std::shared_ptr<TolbinStandAloneSender> sender(new TolbinStandAloneSender(storage_folder));
  sender->InitializeRecordSending();
  sender->InitializeEventRouting();
  return sender;
}

TolbinStandAloneSender::TolbinStandAloneSender(const std::wstring& storage_folder)
    : schedule_(std::make_shared<CommonRecordSendingSchedulingParams>()),
      shared_(std::make_shared<EventSenderSharedData>(storage_folder)) {
  // A run may make a sender after an earlier one: the formats are the process's, registered once.
  EnsureRecordFormats();
}

TolbinStandAloneSender::~TolbinStandAloneSender() {
  // The handlers go first, then the wait covers the tasks that still use this object. Close
  // belongs before the last release, because it is what ends the periodic repetition.
  handlers_.clear();
  shared_->tasks->get_low_level()->wait(threading::infinite, false);
}

void TolbinStandAloneSender::ThrowIfClosed() const {
  if (IsClosed()) throw exceptions::error(-1, "Tolbin client is closed.");
}

std::map<std::int32_t, std::shared_ptr<TolbinProductEventQueue>> TolbinStandAloneSender::Registrations() {
  const std::lock_guard<std::mutex> guard(registration_lock_);
  return products_;
}

std::shared_ptr<TolbinProductEventQueue> TolbinStandAloneSender::Registration(std::int32_t product) {
  const std::lock_guard<std::mutex> guard(registration_lock_);
  const auto found = products_.find(product);
  return found == products_.end() ? nullptr : found->second;
}

void TolbinStandAloneSender::InitializeRecordSending() {
  // A weak reference lets the sender be released before this task runs; the task then does
  // nothing.
  const std::weak_ptr<TolbinStandAloneSender> weak = weak_from_this();
  tasklib::submit(*shared_->tasks, tasklib::GetTaskProcessor(), "TolbinStandAloneSender::InitializeRecordSending",
                  [weak] {
                    if (const auto self = weak.lock()) self->StartSending();
                  });
}

void TolbinStandAloneSender::StartSending() {
  shared_->record_sender->LoadStoredItems();
  const auto low_level = shared_->tasks->get_low_level();
  // The sender's destruction waits for every task of the container: the tasks hold no reference to it.
  TolbinStandAloneSender* self = this;
  // Close takes this lock after setting the closed flag: it finds the delayed send made, or none is made.
  const std::lock_guard<std::mutex> guard(delayed_lock_);
  // With no repetition scheduled there is no continuation to finish the record sender, so it is
  // finished directly.
  if (IsClosed()) {
    FinishSending();
    return;
  }
  auto delayed = tasklib::make_task("TolbinStandAloneSender::DelayedSend", [self] {
    tasklib::this_task::throw_if_cancelled();
    self->shared_->record_sender->TriggerSend();
  });
  // Set before scheduling, so that waiting on the container or cancelling it covers this task too.
  delayed->set_container(low_level);
  delayed_send_ = delayed;
  tasklib::GetTaskScheduler()->schedule_single(delayed, tasklib::GetTaskProcessor(),
                                               tasklib::unbiased_time_point_params::after(k_delayed_send), true);
  auto finish = tasklib::make_task("TolbinStandAloneSender::FinishSending", [self] { self->FinishSending(); });
  finish->set_container(low_level);
  // The stop flag is set only after this lock is released: the repetition is registered before it can end.
  const tasklib::task<bool> periodic =
      tasklib::schedule_repetitive(*tasklib::GetTaskScheduler(), tasklib::GetTaskProcessor(), schedule_,
                                   "TolbinStandAloneSender::PeriodicSending", [self] { return self->PeriodicRun(); });
  periodic.get_typed()->set_container(low_level);
  // Finishing hangs on the end of the repetition, so no periodic run can follow it.
  periodic.get_typed()->add_continuation(finish);
}

bool TolbinStandAloneSender::PeriodicRun() {
  // A run the scheduler started as the stop flag was set does nothing.
  if (schedule_->Stopped() || IsClosed()) return false;
  try {
    // Refreshed lists affect later SendEvent calls; events already in a queue are not filtered
    // again.
    for (const std::int32_t format : RecordData_Impl::creator_map::instance().Formats()) filters_.Refresh(format);
    ForEachLogged(Registrations(), "plx::tolbin_client::TolbinProductEventQueue::MoveAllQueues",
                  [](TolbinProductEventQueue& entry) { entry.MoveAllQueues(); });
    shared_->record_sender->TriggerSend();
  } catch (const std::exception&) {
    ClientLog().error() << "Send Record Task Failed";
  }
  // A failed run is counted as well, and only a close ends the repetition, so the next period
  // tries again.
  periodic_runs_.fetch_add(1);
  return !IsClosed();
}

void TolbinStandAloneSender::FinishSending() {
  ClientLog().debug() << "plx::tolbin_client::TolbinStandAloneSender::InitializeRecordSending::<lambda_1>::()::"
                         "<lambda_3>::operator () - finish RecordSender";
  const std::shared_ptr<RecordSender> records = shared_->record_sender;
  // Run through the record sender's serial queue, which keeps it in order with the other work
  // queued there. The task holds the record sender itself and needs nothing from this object.
  auto finish = tasklib::make_task("RecordSender->Finish", [records] {
    records->Finish();
    // What the close moved into records goes now; what this pass cannot deliver stays stored.
    records->TriggerSend();
  });
  finish->set_container(shared_->tasks->get_low_level());
  const auto queue = records->SerialQueue();
  if (queue->enqueue(finish.get(), finish)) {
    tasklib::submit_run_queue_tasks(*shared_->tasks, tasklib::GetTaskProcessor(), queue, false);
  }
}

std::int32_t TolbinStandAloneSender::RegisterProduct(const std::shared_ptr<ITolbinProductIdentity>& identity) {
  ThrowIfClosed();
  const IdentityBundle bundle = BuildIdentityBundle(*identity);
  {
    auto log = ClientLog().debug();
    log << "Product:";
    if (bundle.v3_product) log << "\n" << bundle.v3_product->DebugString();
    log << "Identity:";
    if (bundle.v3_identity) log << "\n" << bundle.v3_identity->DebugString();
  }
  // Done before the queues see the bundle, because the registration below can already turn pending
  // events into records.
  shared_->record_sender->SetIdentity(bundle);
  const std::int32_t code = identity->GetProductCode();
  RegisterProduct(code, bundle);
  return code;
}

void TolbinStandAloneSender::ApplyUsers(TolbinProductEventQueue& entry) {
  std::map<std::int32_t, std::shared_ptr<ITolbinUserIdentity>> users;
  {
    // Copied so that ApplyUser, which takes the product's and its queues' locks, runs without the
    // registration lock.
    const std::lock_guard<std::mutex> guard(registration_lock_);
    users = users_;
  }
  for (const auto& [user, identity] : users) entry.ApplyUser(user, identity);
}

// Finds, completes, replaces or creates a product's entry. Suppose an event for product 7 arrives
// first: SendEvent passes an empty bundle and gets an entry that only collects. A later full
// bundle is taken by that same entry. Registering an equal bundle again keeps it, while a
// different one removes and flushes it and makes a new entry.
std::shared_ptr<TolbinProductEventQueue> TolbinStandAloneSender::RegisterProduct(std::int32_t code,
                                                                                  const IdentityBundle& bundle) {
  std::shared_ptr<TolbinProductEventQueue> existing = Registration(code);
  if (existing) {
    // An incomplete bundle never displaces an entry, so an event racing with a registration simply
    // gets the registered one.
    if (!bundle.v3_product || !bundle.v3_identity) return existing;
    if (existing->UpdateIdentity(bundle)) {
      ApplyUsers(*existing);
      return existing;
    }
    bool removed = false;
    {
      const std::lock_guard<std::mutex> guard(registration_lock_);
      const auto found = products_.find(code);
      // Another thread may have replaced the entry since it was looked up. Comparing the pointers
      // protects the newer one and lets just one thread flush the old one.
      if (found != products_.end() && found->second == existing) {
        products_.erase(found);
        removed = true;
      }
    }
    // Flushed after removal, when new lookups no longer find it. The check for a missing identity
    // cannot throw here, since UpdateIdentity returns false only for an entry that has a v3
    // product.
    if (removed) existing->Flush();
  }
  auto created = std::make_shared<TolbinProductEventQueue>(bundle, shared_);
  // Applied before the entry is published, so its first queues already get the ids of the
  // registered users.
  ApplyUsers(*created);
  const std::lock_guard<std::mutex> guard(registration_lock_);
  // If another thread inserted an entry first, emplace keeps that one and it is returned; the one
  // made here has no queues yet and is dropped.
  return products_.emplace(code, created).first->second;
}

void TolbinStandAloneSender::RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) {
  {
    const std::lock_guard<std::mutex> guard(registration_lock_);
    // Stored before the products are visited, so a product registered later picks it up through
    // ApplyUsers.
    users_[user] = identity;
  }
  ForEachLogged(Registrations(), "plx::tolbin_client::TolbinStandAloneSender::RegisterUser",
                [&](TolbinProductEventQueue& entry) { entry.ApplyUser(user, identity); });
}

void TolbinStandAloneSender::CloseSession(std::int32_t user) {
  {
    const std::lock_guard<std::mutex> guard(registration_lock_);
    users_.erase(user);
  }
  ForEachLogged(Registrations(), "plx::tolbin_client::TolbinStandAloneSender::CloseSession",
                [&](TolbinProductEventQueue& entry) {
                  // The queues are detached before they are moved, so an event arriving for this
                  // user meanwhile goes to a new queue.
                  for (const auto& [format, queue] : entry.TakeUserQueues(user)) queue->MoveDataToSender();
                });
}

void TolbinStandAloneSender::SendEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event) {
  ThrowIfClosed();
  const auto* own = dynamic_cast<const TolbinEvent*>(&event);
  if (!own) throw exceptions::error(-1, "Cannot send tolbin event which is not created by this TolbinClient object");
  // The queue keeps this copy, so the caller's event object need not outlive the call.
  auto copy = std::make_shared<TolbinEvent>(*own);
  ClientLog().debug() << "Product: " << product << "\nEvent(" << copy->GetRecordFormat() << "):"
                      << TypeText(copy->GetType());
  // Checked before the lookup, so an excluded event creates neither a registration nor a queue.
  if (!filters_.Keeps(copy->GetRecordFormat(), copy->GetType(), GetSamplingKey())) {
    ClientLog().debug() << "Event excluded by a filter.";
    return;
  }
  std::shared_ptr<TolbinProductEventQueue> entry = Registration(product);
  if (!entry) entry = RegisterProduct(product, IdentityBundle{});
  // The queue is looked up before the argument is evaluated, as C++17 orders it, so the format is
  // still read from a filled pointer.
  entry->GetOrCreateQueue(user, copy->GetRecordFormat())->AddEvent(std::move(copy));
}

void TolbinStandAloneSender::Flush(std::int32_t product) {
  ThrowIfClosed();
  const std::shared_ptr<TolbinProductEventQueue> entry = Registration(product);
  if (!entry) {
    throw exceptions::error(exceptions::error_formatted, "Tolbin event queue was not registered for {}", product);
  }
  // Throws as well for a product known only from its events, since its entry has no identity yet.
  entry->Flush();
}

void TolbinStandAloneSender::SetOptions(const ITolbinClientOptions& options) {
  const auto& records = shared_->record_sender;
  records->SetProxySettings(options.GetProxySettings());
  records->SetHttpSettings(options.GetHttpSettings());
  records->SetAuxValue(options.GetAuxValue());
  std::shared_ptr<const EventQueueLimits> limits;
  {
    // Both limits change under one lock, so Limits never returns a mixed pair. The record sender
    // gets its own immutable snapshot of the same values.
    const std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->limits.MaxEventsPerRecord = static_cast<std::uint32_t>(options.GetMaxEventsPerRecord());
    shared_->limits.MaxRecordSize = static_cast<std::uint32_t>(options.GetMaxRecordSize());
    limits = std::make_shared<const EventQueueLimits>(shared_->limits);
  }
  records->SetLimits(std::move(limits));
}

void TolbinStandAloneSender::Close(bool final) {
  ClientLog().debug() << "plx::tolbin_client::TolbinStandAloneSender::Close";
  // Set first: from here SendEvent, RegisterProduct and Flush throw, and a StartSending that takes
  // the lock later schedules nothing.
  closed_.store(1);
  shared_->record_sender->SetClosed();
  ForEachLogged(Registrations(), "plx::tolbin_client::TolbinStandAloneSender::Close",
                [final](TolbinProductEventQueue& entry) { entry.Close(final); });
  std::shared_ptr<tasklib::basic_task> delayed;
  {
    const std::lock_guard<std::mutex> guard(delayed_lock_);
    delayed = delayed_send_;
    // Stopped under the lock: a repetition not yet scheduled is never scheduled.
    schedule_->Stop();
  }
  // Null when StartSending has not come that far. Cancelling happens outside the lock and is
  // skipped for a send that has already ended.
  if (delayed && !delayed->ended_state()->is_ended()) delayed->cancel();
  // Makes the scheduler ask for the wait again; it now gets 0 instead of up to a whole period, and
  // the repetition can end.
  tasklib::GetTaskScheduler()->wake();
}

bool TolbinStandAloneSender::WaitForAllCurrentlyRunningTasks(threading::duration limit) {
  ClientLog().debug() << "plx::tolbin_client::TolbinStandAloneSender::WaitForAllCurrentlyRunningTasks";
  // Before a close the periodic repetition would keep the container busy, and the wait could not
  // succeed.
  if (!IsClosed()) throw exceptions::error(-1, "Tolbin client is not closed.");
  return shared_->tasks->get_low_level()->wait(limit, false);
}

void TolbinStandAloneSender::CancelAllPendingOperations() {
  ClientLog().debug() << "plx::tolbin_client::TolbinStandAloneSender::CancelAllPendingOperations";
  if (!IsClosed()) throw exceptions::error(-1, "Tolbin client is not closed.");
  shared_->tasks->get_low_level()->cancel_all();
}

void TolbinStandAloneSender::FlushAll(bool wait) {
  // Products without an identity are passed over and keep their events; unlike Flush, this reports
  // no error for them.
  ForEachLogged(Registrations(), "plx::tolbin_client::TolbinProductEventQueue::MoveAllQueues",
                [](TolbinProductEventQueue& entry) { entry.MoveAllQueues(); });
  if (!wait) {
    shared_->record_sender->TriggerSend();
    return;
  }
  // Manual reset and initially unset, so a send that ends before the wait begins is still noticed.
  const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ended) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEventW");
  shared_->record_sender->TriggerSend(tasklib::make_reg_cookie([ended] { SetEvent(ended); }));
  // There is no time limit, and the handle is closed only after the callback has signalled it.
  WaitForSingleObject(ended, INFINITE);
  CloseHandle(ended);
}

}  // namespace plx::tolbin_client
