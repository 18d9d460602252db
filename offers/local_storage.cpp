#include "offers/local_storage.h"

#include "offers/ga_installation.h"

void LocalStorage::SendEvent(const std::shared_ptr<plx::event_manager::IEvent>& event) const {
  if (!event_manager_ || !event) return;
  if (const auto& manager = event_manager_->GetEventManager()) manager->SendEvent(event);
}

std::int64_t LocalStorage::GetDaysSinceInstallation() const {
  // The same whole-day count as the installer's age, from the install time.
  return plx::mervik::detail::DaysSince(install_time * 10'000'000);
}
