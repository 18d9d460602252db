// The translation of an event of the event manager into a telemetry event: the dotted event-id parser, the
// rule that derives a telemetry event id from an event, the construction of the telemetry event (time, custom
// parameters, data, record format and record flags) and the telemetry product code of the running brand.
// Custom parameters whose key begins with "tolbin::" are instructions here and never reach a telemetry event:
// "tolbin::EventId" (a dotted id replacing the derived one) and "tolbin::RemovedRecordData" (an Integer whose
// low 32 bits are cleared from the record flags).
//
// Threading: no state; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "products/identity/brands.h"
#include "telemetry/client/tolbin_event.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager::tolbin {

inline constexpr const wchar_t* kReservedPrefix = L"tolbin::";
inline constexpr const wchar_t* kEventIdParam = L"tolbin::EventId";
inline constexpr const wchar_t* kRemovedRecordDataParam = L"tolbin::RemovedRecordData";

// "1.2.3" → [1, 2, 3]. exceptions::error "Cannot parse event type (number expected).", "... (number is too
// big)." (4294967294 is the largest number) and "... ('.' expected).".
tolbin_client::EventType ParseEventType(const std::wstring& text);

// "tolbin::EventId" when the event has it; else [second, third] for data type -1, [first, data type, second,
// third] otherwise.
tolbin_client::EventType GetTolbinEventId(const IEvent& event);

// A new telemetry event under `id` (or, when `id` is empty, the event's "tolbin::EventId"); empty for an
// empty event.
std::shared_ptr<tolbin_client::ITolbinEvent> MakeTolbinEvent(const std::shared_ptr<const IEvent>& event,
                                                             const tolbin_client::EventType& id);

// Clears the low 32 bits of an Integer "tolbin::RemovedRecordData" from the telemetry event's record flags.
void ApplyRemovedRecordData(const IEvent& event, tolbin_client::ITolbinEvent& tolbin_event);

// Product code 1 of the running module turned into its brand's telemetry product code; others unchanged.
std::int32_t MapProductCodeByBrand(std::int32_t product_code);
// The same for a given brand: code 1 gives 256 for the suite of brand 1, else 1, 64, 500 and 600 for brands
// 1, 2, 5 and 6; exceptions::fatal "Invalid brand" for any other brand.
std::int32_t MapProductCodeByBrand(std::int32_t product_code, branding::Brand brand, bool suite);

// An event type whose first number carries the qualifier 4 in bits 28 to 30 with bit 31 clear.
bool IsOstrelEventType(const EventType& type);

// A fresh event of the telemetry client module; plx::WrongIfcVersion when it is not of version 2.
std::shared_ptr<tolbin_client::ITolbinEvent> CreateTolbinEvent();

}  // namespace plx::event_manager::tolbin
