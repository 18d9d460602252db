// The offer session id (see offer_session.h).
#include "telemetry/installer/events/offer_session.h"

namespace plx::antivirus::events {

std::string& OfferSessionId() {
  static std::string id;
  return id;
}

}  // namespace plx::antivirus::events
