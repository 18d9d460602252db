// The installer's own events: partner offers (1.13.2, 1.13.3), the psh text (1.26.1) and the page ids
// (1.27.1), each carrying its message in the event's data block (docs/formats/installer-events.md). The
// builders only create events; their callers send them through the run's event manager.
//
// Threading: any thread, except the offer builders, which read the offer session id on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "messages/events/installation_events.pb.h"
#include "messages/events/offers.pb.h"
#include "telemetry/events/event_manager.h"

namespace plx::antivirus::events {

using Offers = vavovorav::events::proto::Offers;
using Offers_RegistryData = vavovorav::events::proto::Offers_RegistryData;
using Pgdwlid = vavovorav::events::proto::Pgdwlid;
using PshData = vavovorav::events::installation_events::proto::PshData;

inline constexpr std::int32_t kOffersDataType = 21;
inline constexpr std::int32_t kPshDataDataType = 35;
inline constexpr std::int32_t kPgdwlidDataType = 36;

// The serialized message as the event's data block (type, version 1); error "Cannot serialize GPB message
// (type <name>)." when serialization fails, the event keeping its previous block.
void SetOffersParam(event_manager::IEvent& event, const Offers& message);
void SetPshDataParam(event_manager::IEvent& event, const PshData& message);
void SetPgdwlidParam(event_manager::IEvent& event, const Pgdwlid& message);

// Empty while OfferSessionId is empty.
std::shared_ptr<event_manager::IEvent> MakeOfferEvent(std::int32_t product, std::int32_t value, bool flag1,
                                                      bool flag2);
std::shared_ptr<event_manager::IEvent> MakeOfferResultEvent(std::int32_t product, std::int32_t result);
// UTF-8 texts; the psh is always present, each page id only when it is not empty.
std::shared_ptr<event_manager::IEvent> MakePshDataEvent(const std::string& psh);
std::shared_ptr<event_manager::IEvent> MakePgdwlidEvent(const std::string& page_download_id,
                                                        const std::string& landing_page_id);

}  // namespace plx::antivirus::events
