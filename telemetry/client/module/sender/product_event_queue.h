// The registration of one product with a standalone sender: its identity bundle (set once its v3 product is
// present), the identities of the users registered with the sender, and its event queues, one per user and
// record format, visited in ascending order.
//
// Threading: any thread. Lock order: this queue, then an event queue; operations that move events work on a
// copy of the map without this lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "telemetry/client/module/sender/event_queue.h"

namespace plx::tolbin_client {

class TolbinProductEventQueue {
 public:
  using FormatQueues = std::map<std::int32_t, std::shared_ptr<TolbinEventQueue>>;

  TolbinProductEventQueue(IdentityBundle bundle, std::shared_ptr<EventSenderSharedData> shared);

  // A first bundle is taken (queued events of identified queues become records first, every queue gets
  // the new bundle with its user ids); with an identity already, whether the bundles are equal.
  bool UpdateIdentity(const IdentityBundle& bundle);
  void ApplyUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity);
  // With an identity: every queue's pending events become records.
  void MoveAllQueues();
  // With `final`: every queue's pending events become records, identity or not.
  void Close(bool final);
  // plx::exceptions::error "Identity of Tolbin client was not set." without identity; else MoveAllQueues
  // and a send.
  void Flush();
  FormatQueues TakeUserQueues(std::int32_t user);
  std::shared_ptr<TolbinEventQueue> GetOrCreateQueue(std::int32_t user, std::int32_t format);

  bool HasIdentity();

 private:
  std::vector<std::shared_ptr<TolbinEventQueue>> Queues();
  static void MoveEach(const std::vector<std::shared_ptr<TolbinEventQueue>>& queues);

  IdentityBundle bundle_;
  const std::shared_ptr<EventSenderSharedData> shared_;
  std::mutex lock_;
  std::map<std::int32_t, FormatQueues> queues_;
  std::map<std::int32_t, std::shared_ptr<ITolbinUserIdentity>> users_;
};

}  // namespace plx::tolbin_client
