// The offer session id of the run: one process-wide UTF-8 text, empty until the setup GUI's first offer event
// sets it to a new GUID text; the offer builders copy it into their events and make none while it is empty.
//
// Threading: written and read only on the GUI thread.
#pragma once

#include <string>

namespace plx::antivirus::events {

std::string& OfferSessionId();

}  // namespace plx::antivirus::events
