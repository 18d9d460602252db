// The installer's access to the event manager module: new events are made by the module (and checked for the
// event interface this engine was built with), and an event can be handed to the process-wide manager.
//
// Threading: any thread; the module is a process-wide object created on first use.
#pragma once

#include <cstdint>
#include <memory>

#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

// plx::WrongIfcVersion when the module's event is of another interface version.
std::shared_ptr<IEvent> NewEvent();
std::shared_ptr<IEvent> MakeEvent(std::int32_t first, std::int32_t second, std::int32_t third);
// error "Event Manager: Using of uninitialized Global event manager" until the global manager exists.
void SendEventToGlobal(const std::shared_ptr<const IEvent>& event);

}  // namespace plx::event_manager
