// The installer's analytics hit and event (see ga_installation.h).
#include "offers/ga_installation.h"

#include <string>

#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

bool IsOutcome(int result) { return result == 2 || result == 3 || result == 4; }

}  // namespace

std::shared_ptr<event_manager::Event> CreateGaInstallationHit(int result, const LocalStorage& store) {
  if (!IsOutcome(result)) return nullptr;
  auto event = event_manager::MakeEvent(1, 1, 15);
  event->SetParameter("GaHit.result", std::to_string(result));
  event->SetParameter("GaHit.edition", std::to_string(store.edition));
  return event;
}

std::shared_ptr<event_manager::Event> CreateGaInstallationEvent(int result, const LocalStorage& store) {
  if (!IsOutcome(result)) return nullptr;
  auto event = event_manager::MakeEvent(1, 1, 15);
  event->SetParameter("GaEvent.result", std::to_string(result));
  event->SetParameter("GaEvent.action", "install");
  event->SetParameter("GaEvent.edition", std::to_string(store.edition));
  return event;
}

}  // namespace plx::mervik
