/*
 * Collects the events of one user and record format and hands them to the record sender in
 * batches, each with the identity it was queued under. Events wait in pending_ until a limit is
 * passed, the identity or user ids change, or the queue is flushed or destroyed. Each path takes
 * the batch under lock_ through TakeLocked and builds the record outside it through Hand. While
 * the bundle has no identity, nothing is taken.
 */
#include "telemetry/client/module/sender/event_queue.h"

#include <exception>

#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "tasks/processor/tasks_module.h"
#include "telemetry/client/client_log.h"
#include "telemetry/records/formats/record_registry.h"

namespace plx::tolbin_client {

namespace {

std::int64_t Utf16Length(const std::wstring& text) {
  return static_cast<std::int64_t>(platform::to_utf16le(text).size() / 2);
}

std::string ReadId(bool (ITolbinUserIdentity::*read)(std::wstring&) const, const ITolbinUserIdentity& identity) {
  std::wstring value;
  try {
    // A failed read may have written part of the value, so it is cleared; an exception likewise
    // gives an empty id.
    if (!(identity.*read)(value)) value.clear();
  } catch (const std::exception&) {
    value.clear();
  }
  return strings::to_narrow_utf8(value);
}

}  // namespace

// An estimate for the limits, not the encoded size. Three type numbers, a 10-byte blob and a
// parameter "ab" with text "xyz" give 16 + 12 + 10 + 2 + 3 = 43; a number value adds nothing.
std::int64_t EstimatedEventSize(const ITolbinEvent& event) {
  std::int64_t size = 16 + 4 * static_cast<std::int64_t>(event.GetType().size()) +
                      static_cast<std::int64_t>(event.GetBlob().size());
  for (const auto& [key, value] : event.GetParams()) {
    size += Utf16Length(key);
    if (value.kind == ParamValue::Text) size += Utf16Length(value.text);
  }
  return size;
}

TolbinEventQueue::TolbinEventQueue(std::int32_t user, std::int32_t format, IdentityBundle bundle,
                                   std::shared_ptr<EventSenderSharedData> shared)
    : user_(user), format_(format), shared_(std::move(shared)), bundle_(std::move(bundle)) {}

TolbinEventQueue::~TolbinEventQueue() {
  // An exception leaving a destructor would end the process, so a failed last hand-over is logged.
  try {
    MoveDataToSender();
  } catch (const std::exception& e) {
    ClientLog().error() << "plx::tolbin_client::TolbinEventQueue::~TolbinEventQueue: " << e.what();
  }
}

// Call with lock_ held. The bundle is copied together with the events, so a later identity change
// cannot reach a batch already taken.
TolbinEventQueue::Taken TolbinEventQueue::TakeLocked() {
  Taken taken;
  if (!HasIdentity(bundle_) || pending_.empty()) return taken;
  taken.events.swap(pending_);
  pending_size_ = 0;
  taken.bundle = bundle_;
  return taken;
}

void TolbinEventQueue::Hand(Taken taken) {
  if (taken.events.empty()) return;
  shared_->record_sender->Enqueue(
      RecordData_Impl::creator_map::instance().CreateFromEvents(format_, taken.events, taken.bundle, 0));
}

void TolbinEventQueue::MoveDataToSender() {
  Taken taken;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    taken = TakeLocked();
  }
  Hand(std::move(taken));
}

void TolbinEventQueue::AddEvent(std::shared_ptr<TolbinEvent> event) {
  const std::int64_t size = EstimatedEventSize(*event);
  IdentityBundle bundle;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (HasIdentity(bundle_)) bundle = bundle_;
  }
  const EventQueueLimits limits = shared_->Limits();
  // An event exactly at the limit goes alone, while a batch moves only above it: with a limit of
  // 1000, events of 600 and 400 stay queued until the next one.
  if (HasIdentity(bundle) && size >= static_cast<std::int64_t>(limits.MaxRecordSize)) {
    // Too large to share a record: it goes alone.
    Hand(Taken{{std::move(event)}, std::move(bundle)});
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Without an identity nothing ever leaves the queue by size: a bound keeps events of other processes
    // from growing it without end.
    if (!HasIdentity(bundle_) && pending_.size() >= limits.MaxEventsPerRecord) {
      ClientLog().debug() << "Event dropped: the queue of user " << user_ << " and format " << format_
                          << " waits for its product's identity and is full.";
      return;
    }
    pending_.push_back(std::move(event));
    pending_size_ += size;
  }
  MoveIfShouldBeMoved();
}

void TolbinEventQueue::MoveIfShouldBeMoved() {
  Taken taken;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const EventQueueLimits limits = shared_->Limits();
    if (pending_.size() >= limits.MaxEventsPerRecord ||
        pending_size_ > static_cast<std::int64_t>(limits.MaxRecordSize)) {
      taken = TakeLocked();
    }
  }
  if (taken.events.empty()) return;
  Hand(std::move(taken));
  // The task holds the record sender weakly, so a task still waiting does not prolong its life.
  const std::weak_ptr<RecordSender> weak = shared_->record_sender;
  tasklib::submit(*shared_->tasks, tasklib::GetTaskProcessor(), "TolbinEventQueue::MoveDataToSender", [weak] {
    if (const auto sender = weak.lock()) sender->TriggerSend();
  });
}

void TolbinEventQueue::SetUserIds(const ITolbinUserIdentity& identity) {
  const std::string uuid = ReadId(&ITolbinUserIdentity::GetUuid, identity);
  const std::string be_application_id = ReadId(&ITolbinUserIdentity::GetSecondaryId, identity);
  Taken taken;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (uuid == uuid_ && be_application_id == be_application_id_) return;
    uuid_ = uuid;
    be_application_id_ = be_application_id;
    // Events queued under the old ids leave with them before the bundle changes. Without an
    // identity the ids are only remembered, and ReplaceBundle writes them later.
    if (HasIdentity(bundle_)) {
      taken = TakeLocked();
      WriteUserIds(bundle_, uuid_, be_application_id_);
    }
  }
  Hand(std::move(taken));
}

void TolbinEventQueue::ReplaceBundle(const IdentityBundle& bundle) {
  Taken taken;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Must precede the assignment, so queued events keep the old identity. If there was none, they
    // stay and go out under the new one.
    taken = TakeLocked();
    bundle_ = bundle;
    // The incoming bundle replaces the ids written earlier, so the remembered ones are written
    // again.
    WriteUserIds(bundle_, uuid_, be_application_id_);
  }
  Hand(std::move(taken));
}

std::size_t TolbinEventQueue::PendingCount() {
  const std::lock_guard<std::mutex> guard(lock_);
  return pending_.size();
}

}  // namespace plx::tolbin_client
