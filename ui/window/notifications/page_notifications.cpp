/*
 * Keeps one mutex-guarded map for the whole process, where a code and its payload wait under a key
 * until someone collects them. Deposit overwrites what the key held and Take removes what it
 * returns, so one deposit is handed out at most once, to the first caller who asks.
 */
#include "ui/window/notifications/page_notifications.h"

#include <map>
#include <mutex>

namespace {

struct PendingStore {
  std::mutex lock;
  std::map<std::uint32_t, PxPendingNotifications::Entry> entries;
};

// Created on first use, destroyed at process exit.
PendingStore& Store() {
  static PendingStore store;
  return store;
}

}  // namespace

void PxPendingNotifications::Deposit(std::uint32_t key, std::uint32_t code,
                                     std::shared_ptr<PxNotificationPayload> payload) {
  PendingStore& store = Store();
  std::lock_guard guard(store.lock);
  store.entries[key] = Entry{code, std::move(payload)};
}

std::optional<PxPendingNotifications::Entry> PxPendingNotifications::Take(std::uint32_t key) {
  PendingStore& store = Store();
  std::lock_guard guard(store.lock);
  auto found = store.entries.find(key);
  if (found == store.entries.end()) return std::nullopt;
  // Moved out before the erase, which destroys the map node that found points to.
  Entry entry = std::move(found->second);
  store.entries.erase(found);
  return entry;
}
