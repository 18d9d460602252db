// The core's half of the page notifications: subscriptions and delivery to the subscribed elements.
#include "ui/window/element_lookup.h"
#include "ui/window/notifications/page_notifications.h"
#include "ui/window/pxhtm_base.h"

namespace {

std::wstring IdOf(HELEMENT element) { return plx::ui::window::AttributeText(element, "id"); }

}  // namespace

// Subscriptions are kept by the element's id text, not by its handle, so they apply to whichever
// element carries that id when a notification is sent. An element without an id is ignored, and
// subscribing twice changes nothing because the set holds an id once.
void PxHtm_Base::Subscribe(std::uint32_t code, HELEMENT element) {
  const std::wstring id = IdOf(element);
  if (!id.empty() && code < kNotificationCodes) subscribers_[code].insert(id);
}

void PxHtm_Base::Unsubscribe(HELEMENT element, int code) {
  const std::wstring id = IdOf(element);
  if (id.empty()) return;
  if (code == -1) {
    for (auto& set : subscribers_) set.erase(id);
  } else if (code >= 0 && static_cast<std::uint32_t>(code) < kNotificationCodes) {
    subscribers_[static_cast<std::size_t>(code)].erase(id);
  }
}

const std::set<std::wstring>& PxHtm_Base::Subscribers(std::uint32_t code) const {
  // The static empty set gives an out-of-range code a reference that stays valid after the return.
  static const std::set<std::wstring> none;
  return code < kNotificationCodes ? subscribers_[code] : none;
}

void PxHtm_Base::Notify(std::uint32_t code, LPARAM) {
  if (!m_DocumentReady || !GetHwnd() || code >= kNotificationCodes) return;
  const std::set<std::wstring> ids = subscribers_[code];  // a subscriber may unsubscribe during its delivery
  for (const std::wstring& id : ids) {
    // An id with no element on the current page is skipped but stays subscribed.
    if (HELEMENT element = GetElementById(id.c_str())) {
      BOOL handled = FALSE;
      HTMLayoutSendEvent(element, PX_NOTIFICATION_EVENT, element, code, &handled);
    }
  }
}

// With nothing deposited under the key, the key itself is sent as a plain code: key 5 without an
// entry becomes Notify(5, 0). The readiness test comes before Take, so a call that arrives too
// early leaves the entry in the store.
void PxHtm_Base::NotifyPending(std::uint32_t key) {
  if (!m_DocumentReady || !GetHwnd()) return;
  std::optional<PxPendingNotifications::Entry> entry = PxPendingNotifications::Take(key);
  if (!entry) {
    Notify(key, 0);
    return;
  }
  if (entry->code >= kNotificationCodes || !entry->payload) return;
  // One clone serves the subscribers of this delivery in turn. The clone and the record end with
  // this function, so a handler must not keep the address it gets as the reason.
  std::unique_ptr<PxNotificationPayload> copy(entry->payload->CloneForDelivery());
  PxNotificationRecord record{entry->code, copy.get()};
  const std::set<std::wstring> ids = subscribers_[entry->code];
  for (const std::wstring& id : ids) {
    if (HELEMENT element = GetElementById(id.c_str())) {
      BOOL handled = FALSE;
      HTMLayoutSendEvent(element, PX_NOTIFICATION_WITH_DATA_EVENT, element, reinterpret_cast<UINT_PTR>(&record),
                         &handled);
    }
  }
}
