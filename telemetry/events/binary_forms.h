// The binary forms of events and identities: the lite messages of "plx.event_manager.proto.current"
// (event_manager.proto; docs/formats/event-manager-binary.md), selected by a DataVersion.
//
// Threading: pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "telemetry/events/event.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

// error "Unsupported version of event_manager::DataVersion" unless 2 or 3 (events) / 3 (identities).
void CheckEventDataVersion(DataVersion version);
void CheckIdentityDataVersion(DataVersion version);

// Exactly the encoded bytes. A time is written in microseconds (truncated toward zero).
std::vector<std::uint8_t> SerializeEventData(const IEvent& event);
// error "Cannot parse event from binary data." for bytes that are no Event message.
std::shared_ptr<EventImpl> ParseEventData(const std::uint8_t* data, std::size_t size);

// Only the getters up to GetVpnName that report present; custom data and the later getters never.
std::vector<std::uint8_t> SerializeProductIdentityData(const IProductIdentity& identity);
std::vector<std::uint8_t> SerializeUserIdentityData(const IUserIdentity& identity);
// error "Cannot parse identity from binary data."; a value is present exactly when its field was.
std::shared_ptr<IProductIdentity> ParseProductIdentityData(const std::uint8_t* data, std::size_t size);
std::shared_ptr<IUserIdentity> ParseUserIdentityData(const std::uint8_t* data, std::size_t size);

}  // namespace plx::event_manager
