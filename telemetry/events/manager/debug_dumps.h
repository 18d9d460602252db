// The debug dumps a manager writes on the producer's thread before it queues an identity or an event: one
// log entry at debug level, lines separated by "\r\n" (docs/formats/event-manager-binary.md lists the labels).
//
// Threading: pure text building; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "telemetry/events/event_manager.h"

namespace plx::event_manager::detail {

// "Identity:" and a "label=value" line per present getter, then the custom data ids with their sizes.
std::wstring DumpProductIdentity(const IProductIdentity& identity);
// "User identity for session:<n>" and "Uuid=<uuid>" when present.
std::wstring DumpUserIdentity(std::int32_t session, const IUserIdentity& identity);
// "Event: <first & 0x8FFFFFFF>.<second>.<third>", a line per parameter, the data block's schema and size.
std::wstring DumpEvent(const IEvent& event);

}  // namespace plx::event_manager::detail
