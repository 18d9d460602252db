// The installer's event client (see event_client.h).
#include "telemetry/installer/events/event_client.h"

#include "telemetry/events/module.h"

namespace plx::event_manager {

std::shared_ptr<IEvent> NewEvent() {
  std::shared_ptr<IEvent> event = ModuleInterface().Acquire()->CreateEvent();
  CheckEventVersion(*event);
  return event;
}

std::shared_ptr<IEvent> MakeEvent(std::int32_t first, std::int32_t second, std::int32_t third) {
  std::shared_ptr<IEvent> event = NewEvent();
  event->SetType({first, second, third});
  return event;
}

void SendEventToGlobal(const std::shared_ptr<const IEvent>& event) {
  ModuleInterface().Acquire()->GetGlobal()->SendEvent(event);
}

}  // namespace plx::event_manager
