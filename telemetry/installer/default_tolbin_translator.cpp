/*
 * Translate refuses a null event or one of an incompatible version, then picks an id by the second
 * number of the event's type. The tolbin module builds the telemetry event from that id, and the
 * product code is added last. Types without an id leave early with an empty result.
 */
#include "telemetry/installer/default_tolbin_translator.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "telemetry/tolbin/translation.h"

namespace plx::antivirus::events {

// Keyed by the third number: (1, 1, 13) gets id 1.3, while (1, 1, 5) has no entry and is not
// translated.
DefaultTolbinTranslator::DefaultTolbinTranslator()
    : ids_{{4, {1, 1, 4}}, {7, {1, 1, 7}}, {13, {1, 3}}, {14, {1, 4}}, {15, {1, 5}}, {19, {1, 10}}} {}

event_manager::tolbin::TranslationResult DefaultTolbinTranslator::Translate(
    const std::shared_ptr<const event_manager::IEvent>& event) {
  namespace tolbin = event_manager::tolbin;
  if (!event) throw exceptions::error(-1, "Event manager: empty argument.");
  event_manager::CheckEventVersion(*event);
  const event_manager::EventType type = event->GetType();
  if (type.first != 1) return {};
  tolbin_client::EventType id;
  if (type.second == 1) {
    const auto found = ids_.find(type.third);
    if (found == ids_.end()) return {};
    id = found->second;
  } else if (type.second == 2 || type.second == -1) {
    // Web-analytics hits and events that no translator of the installer serves.
    return {};
  } else if (type.second == 3) {
    id = {1, 13, static_cast<std::uint32_t>(type.third)};
  } else {
    id = tolbin::ModuleInterface().Acquire()->GetTolbinEventId(event);
  }
  std::shared_ptr<tolbin_client::ITolbinEvent> made = tolbin::ModuleInterface().Acquire()->MakeTolbinEvent(event, id);
  // Checked before the move into the result, which leaves this pointer empty.
  mi::CheckPart(made);
  return {tolbin::MapProductCodeByBrand(1), std::move(made)};
}

}  // namespace plx::antivirus::events
