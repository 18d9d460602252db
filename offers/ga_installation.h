// The installer's analytics hit and event of an installation: event-manager events of type 1.1.15 that
// name the operation's result and the store's edition.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "telemetry/events/event_manager.h"

class LocalStorage;

namespace plx::mervik {

// Text parameters "GaHit.result" and "GaHit.edition"; null for a result other than 3 (done), 2 (cancelled) or
// 4 (failed).
std::shared_ptr<event_manager::IEvent> CreateGaInstallationHit(int result, const LocalStorage& store);
// Text parameters "GaEvent.result", "GaEvent.action" ("install") and "GaEvent.edition"; null as for the hit.
std::shared_ptr<event_manager::IEvent> CreateGaInstallationEvent(int result, const LocalStorage& store);

}  // namespace plx::mervik
