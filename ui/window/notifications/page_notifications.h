// Page notifications: the custom behaviour events through which a window core tells its subscribed elements
// about numbered application events, and the process-wide store of pending notifications, each a code with
// a payload deposited under a key and delivered (once) by the core's NotifyPending.
//
// Threading: the events are sent on the window's GUI thread; the pending store may be used from any thread
// (every access takes its lock, and an entry leaves the store before it is delivered).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/htmlayout.h"

// Behaviour events the core sends to elements (codes of the application range).
constexpr UINT PX_NOTIFICATION_EVENT = 0x202;            // reason: the notification code
constexpr UINT PX_NOTIFICATION_WITH_DATA_EVENT = 0x203;  // reason: the address of a PxNotificationRecord
constexpr UINT PX_DOCUMENT_READY_EVENT = 0x20B;          // reason: 0

// The payload of a pending notification; each delivery gets a copy of its own, deleted afterwards.
class PxNotificationPayload {
 public:
  virtual ~PxNotificationPayload() = default;
  virtual PxNotificationPayload* CloneForDelivery() const = 0;
};

// What the notification-with-data event's reason points to during the delivery.
struct PxNotificationRecord {
  std::uint32_t code;
  PxNotificationPayload* payload;
};

// The process-wide pending notifications by key.
class PxPendingNotifications {
 public:
  struct Entry {
    std::uint32_t code;
    std::shared_ptr<PxNotificationPayload> payload;
  };
  // Stores (or replaces) the entry of `key`.
  static void Deposit(std::uint32_t key, std::uint32_t code, std::shared_ptr<PxNotificationPayload> payload);
  // Takes the entry of `key` out of the store; none when there is no such entry.
  static std::optional<Entry> Take(std::uint32_t key);
};
