#include "offers/local_storage.h"

void LocalStorage::SendEvent(const std::shared_ptr<plx::event_manager::IEvent>& event) const {
  if (!event_manager_ || !event) return;
  if (const auto& manager = event_manager_->GetEventManager()) manager->SendEvent(event);
}
