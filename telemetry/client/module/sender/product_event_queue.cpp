/*
 * Holds one product's event queues by user and record format, and gives each new queue the bundle
 * and user ids known at that moment. Events enter through GetOrCreateQueue; they leave as records
 * through MoveAllQueues, Flush and Close, or through the queues that TakeUserQueues detaches.
 * Changes of bundle or ids reach the queues under this object's lock, while moves run on copied
 * pointers after it is released.
 */
#include "telemetry/client/module/sender/product_event_queue.h"

#include <exception>

#include "framework/exceptions/exceptions.h"
#include "telemetry/client/client_log.h"

namespace plx::tolbin_client {

TolbinProductEventQueue::TolbinProductEventQueue(IdentityBundle bundle, std::shared_ptr<EventSenderSharedData> shared)
    : bundle_(std::move(bundle)), shared_(std::move(shared)) {}

bool TolbinProductEventQueue::HasIdentity() {
  const std::lock_guard<std::mutex> guard(lock_);
  return bundle_.v3_product != nullptr;
}

// False means that a different bundle is already in force, and the caller then has to replace this
// whole registration.
bool TolbinProductEventQueue::UpdateIdentity(const IdentityBundle& bundle) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (bundle_.v3_product) return bundle_ == bundle;
  bundle_ = bundle;
  // The lock stays held here, so GetOrCreateQueue cannot insert a queue made with the old bundle
  // that this loop would miss.
  for (const auto& [user, formats] : queues_) {
    for (const auto& [format, queue] : formats) queue->ReplaceBundle(bundle_);
  }
  return true;
}

void TolbinProductEventQueue::ApplyUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) {
  const std::lock_guard<std::mutex> guard(lock_);
  // Stored even when the user has no queue yet, because GetOrCreateQueue reads it later. A null
  // identity replaces the stored one but leaves existing queues with their ids.
  users_[user] = identity;
  const auto found = queues_.find(user);
  if (found == queues_.end() || !identity) return;
  for (const auto& [format, queue] : found->second) queue->SetUserIds(*identity);
}

std::vector<std::shared_ptr<TolbinEventQueue>> TolbinProductEventQueue::Queues() {
  std::vector<std::shared_ptr<TolbinEventQueue>> copy;
  const std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [user, formats] : queues_) {
    for (const auto& [format, queue] : formats) copy.push_back(queue);
  }
  return copy;
}

void TolbinProductEventQueue::MoveEach(const std::vector<std::shared_ptr<TolbinEventQueue>>& queues) {
  for (const auto& queue : queues) {
    // A std::exception from one queue is logged and the remaining queues are still moved.
    try {
      queue->MoveDataToSender();
    } catch (const std::exception& e) {
      ClientLog().error() << "plx::tolbin_client::TolbinProductEventQueue::MoveAllQueues: " << e.what();
    }
  }
}

void TolbinProductEventQueue::MoveAllQueues() {
  if (!HasIdentity()) return;
  MoveEach(Queues());
}

void TolbinProductEventQueue::Close(bool final) {
  if (final) MoveEach(Queues());
}

void TolbinProductEventQueue::Flush() {
  // MoveAllQueues would return silently here, so an explicit flush does its own check to tell the
  // caller.
  if (!HasIdentity()) throw exceptions::error(-1, "Identity of Tolbin client was not set.");
  MoveAllQueues();
  shared_->record_sender->TriggerSend();
}

TolbinProductEventQueue::FormatQueues TolbinProductEventQueue::TakeUserQueues(std::int32_t user) {
  FormatQueues taken;
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = queues_.find(user);
  if (found == queues_.end()) return taken;
  taken.swap(found->second);
  queues_.erase(found);
  return taken;
}

std::shared_ptr<TolbinEventQueue> TolbinProductEventQueue::GetOrCreateQueue(std::int32_t user, std::int32_t format) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = queues_.find(user);
    if (found != queues_.end()) {
      const auto queue = found->second.find(format);
      if (queue != found->second.end()) return queue->second;
    }
  }
  const std::lock_guard<std::mutex> guard(lock_);
  // Made with the bundle and user of this moment; when another thread inserted one meanwhile, the first stays.
  FormatQueues& formats = queues_[user];
  const auto existing = formats.find(format);
  if (existing != formats.end()) return existing->second;
  auto created = std::make_shared<TolbinEventQueue>(user, format, bundle_, shared_);
  const auto registered = users_.find(user);
  // Ids are set before the queue enters the map, so no other thread can get it from there without
  // them.
  if (registered != users_.end() && registered->second) created->SetUserIds(*registered->second);
  formats.emplace(format, created);
  return created;
}

}  // namespace plx::tolbin_client
