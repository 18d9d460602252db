// The event queue of one product, user and record format: the accepted events waiting to become one record,
// with the identity bundle and the user's ids they will carry. A queue whose bundle has no v3 product (its
// product has no identity yet) only collects, at most MaxEventsPerRecord events; the others hand their
// events over as a record once the events or their estimated size reach the limits.
//
// Threading: any thread; the queue lock guards the bundle, the user ids and the pending events, and is never
// held while a record is built or handed to the record sender. The last reference's release moves what is
// pending into a record.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/client/identities.h"
#include "telemetry/client/module/sender/shared_data.h"
#include "telemetry/client/tolbin_event.h"
#include "telemetry/records/identity/identity_bundle.h"

namespace plx::tolbin_client {

// 16, 4 per number of the type, the blob's bytes, and per parameter its key's and (for a text) its text's
// UTF-16 length.
std::int64_t EstimatedEventSize(const ITolbinEvent& event);

class TolbinEventQueue {
 public:
  TolbinEventQueue(std::int32_t user, std::int32_t format, IdentityBundle bundle,
                   std::shared_ptr<EventSenderSharedData> shared);
  ~TolbinEventQueue();
  TolbinEventQueue(const TolbinEventQueue&) = delete;
  TolbinEventQueue& operator=(const TolbinEventQueue&) = delete;

  void AddEvent(std::shared_ptr<TolbinEvent> event);
  // With a bundle and pending events: all of them become one record for the record sender.
  void MoveDataToSender();
  // New ids move the pending events out first (they keep the old ids), then go into the bundle.
  void SetUserIds(const ITolbinUserIdentity& identity);
  // The product's new bundle: the pending events of an identified queue become a record with the bundle
  // they were collected under; the new bundle gets this queue's user ids.
  void ReplaceBundle(const IdentityBundle& bundle);

  std::int32_t User() const { return user_; }
  std::int32_t Format() const { return format_; }
  std::size_t PendingCount();

 private:
  struct Taken {
    EventList events;
    IdentityBundle bundle;
  };
  static bool HasIdentity(const IdentityBundle& bundle) { return bundle.v3_product != nullptr; }
  // Under the lock: the pending events and the bundle, when there is an identity.
  Taken TakeLocked();
  void Hand(Taken taken);
  void MoveIfShouldBeMoved();

  const std::int32_t user_;
  const std::int32_t format_;
  const std::shared_ptr<EventSenderSharedData> shared_;
  std::mutex lock_;
  IdentityBundle bundle_;
  std::string uuid_;
  std::string be_application_id_;
  EventList pending_;
  std::int64_t pending_size_ = 0;
};

}  // namespace plx::tolbin_client
