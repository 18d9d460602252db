// The installer's analytics hit and event (see ga_installation.h).
#include "offers/ga_installation.h"

#include <string>

#include "offers/local_storage.h"
#include "telemetry/installer/events/event_client.h"

namespace plx::mervik {

namespace {

bool IsOutcome(int result) { return result == 2 || result == 3 || result == 4; }

event_manager::CustomParamValue Text(std::wstring value) {
  return {event_manager::CustomParamType::String, std::move(value), 0, {}};
}

}  // namespace

std::shared_ptr<event_manager::IEvent> CreateGaInstallationHit(int result, const LocalStorage& store) {
  if (!IsOutcome(result)) return nullptr;
  auto event = event_manager::MakeEvent(1, 1, 15);
  event_manager::CustomParams& params = event->GetCustomParams();
  params[L"GaHit.result"] = Text(std::to_wstring(result));
  params[L"GaHit.edition"] = Text(std::to_wstring(store.edition));
  return event;
}

std::shared_ptr<event_manager::IEvent> CreateGaInstallationEvent(int result, const LocalStorage& store) {
  if (!IsOutcome(result)) return nullptr;
  auto event = event_manager::MakeEvent(1, 1, 15);
  event_manager::CustomParams& params = event->GetCustomParams();
  params[L"GaEvent.result"] = Text(std::to_wstring(result));
  params[L"GaEvent.action"] = Text(L"install");
  params[L"GaEvent.edition"] = Text(std::to_wstring(store.edition));
  return event;
}

}  // namespace plx::mervik
