// Events of the event manager (see event.h).
#include "telemetry/events/event.h"

#include <fmt/format.h>

namespace plx::event_manager {

void Event::SetType(std::int32_t first, std::int32_t second, std::int32_t third) {
  type_ = fmt::format("{}.{}.{}", first, second, third);
}

std::shared_ptr<Event> MakeEvent(std::int32_t first, std::int32_t second, std::int32_t third) {
  auto event = std::make_shared<Event>();
  event->SetType(first, second, third);
  return event;
}

}  // namespace plx::event_manager
