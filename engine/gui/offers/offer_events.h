// The offer events of the setup GUI (1.13.1 at a decision's start, 1.13.2 per checked product, 1.13.4 per
// installation attempt), each carrying the offers message with the offer session id, handed to the setup
// data's event manager. Building or sending failures are logged, never raised.
//
// Threading: as setup_gui_offers.h.
#pragma once

#include <cstdint>

class LocalStorage;

namespace plx::mervik::offer_events {

// A fresh offer session id, then event 1.13.1 with the browsers' registry data.
void StartSession(const LocalStorage& storage);
void SendCheck(const LocalStorage& storage, std::int32_t product, std::int32_t result, bool offered, bool try_offer);
void SendInstall(const LocalStorage& storage, std::int32_t product, std::uint32_t error);

}  // namespace plx::mervik::offer_events
