// The offer events of the setup GUI (see offer_events.h).
#include "engine/gui/offers/offer_events.h"

#include <exception>
#include <memory>

#include "base/log/front_end.h"
#include "base/random/random.h"
#include "offers/local_storage.h"
#include "telemetry/installer/events/browser_data.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/installer/events/offer_session.h"

namespace plx::mervik::offer_events {

namespace {

const log::LogSite kSite("offers", "5B2E8C17", __LINE__);

using antivirus::events::Offers;

template <class Build>
void Send(const LocalStorage& storage, const char* what, Build build) {
  try {
    storage.SendEvent(build());
  } catch (const std::exception& e) {
    log::Error(kSite, e, "Unable to send the offer event {}.", what);
  }
}

std::shared_ptr<event_manager::IEvent> Build(std::int32_t kind, Offers& message) {
  if (antivirus::events::OfferSessionId().empty()) return nullptr;
  auto event = event_manager::MakeEvent(1, 13, kind);
  if (!event) return nullptr;
  message.set_offer_run_id(antivirus::events::OfferSessionId());
  antivirus::events::SetOffersParam(*event, message);
  return event;
}

}  // namespace

void StartSession(const LocalStorage& storage) {
  GUID guid{};
  antivirus::events::OfferSessionId() = crypto::FormatGuid(crypto::create_guid(guid));
  Send(storage, "1.13.1", [] {
    Offers message;
    antivirus::events::CollectBrowserData(message);
    return Build(1, message);
  });
}

void SendCheck(const LocalStorage& storage, std::int32_t product, std::int32_t result, bool offered, bool try_offer) {
  Send(storage, "1.13.2",
       [&] { return antivirus::events::MakeOfferEvent(product, result, offered, try_offer); });
}

void SendInstall(const LocalStorage& storage, std::int32_t product, std::uint32_t error) {
  Send(storage, "1.13.4", [&] {
    Offers message;
    message.set_product_id(static_cast<std::uint32_t>(product));
    message.set_install_return(error);
    return Build(4, message);
  });
}

}  // namespace plx::mervik::offer_events
