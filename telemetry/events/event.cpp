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

namespace plx::antivirus::events {

std::shared_ptr<event_manager::Event> MakePshDataEvent(const std::string& psh) {
  auto event = event_manager::MakeEvent(1, 26, 1);
  event->SetParameter("PshData.psh", psh);
  return event;
}

std::shared_ptr<event_manager::Event> MakePgdwlidEvent(const std::string& page_download_id,
                                                       const std::string& landing_page_id) {
  auto event = event_manager::MakeEvent(1, 27, 1);
  if (!page_download_id.empty()) event->SetParameter("Pgdwlid.pgdwlid", page_download_id);
  if (!landing_page_id.empty()) event->SetParameter("Pgdwlid.pglpid", landing_page_id);
  return event;
}

}  // namespace plx::antivirus::events
