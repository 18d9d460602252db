// The installer's events and their data blocks (see installer_events.h).
#include "telemetry/installer/events/installer_events.h"

#include <vector>

#include "framework/exceptions/exceptions.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/events/offer_session.h"

namespace plx::antivirus::events {

namespace {

void SetMessageParam(event_manager::IEvent& event, std::int32_t data_type,
                     const google::protobuf::MessageLite& message) {
  const std::size_t size = message.ByteSizeLong();
  std::vector<std::uint8_t> bytes(size);
  if (size != 0 && !message.SerializeToArray(bytes.data(), static_cast<int>(size))) {
    throw exceptions::error("Cannot serialize GPB message (type " + message.GetTypeName() + ").");
  }
  event.SetData(data_type, 1, std::move(bytes));
}

std::shared_ptr<event_manager::IEvent> MakeOffersEvent(std::int32_t third, Offers& message) {
  if (OfferSessionId().empty()) return nullptr;
  auto event = event_manager::MakeEvent(1, 13, third);
  message.set_offer_run_id(OfferSessionId());
  SetOffersParam(*event, message);
  return event;
}

}  // namespace

void SetOffersParam(event_manager::IEvent& event, const Offers& message) {
  SetMessageParam(event, kOffersDataType, message);
}

void SetPshDataParam(event_manager::IEvent& event, const PshData& message) {
  SetMessageParam(event, kPshDataDataType, message);
}

void SetPgdwlidParam(event_manager::IEvent& event, const Pgdwlid& message) {
  SetMessageParam(event, kPgdwlidDataType, message);
}

std::shared_ptr<event_manager::IEvent> MakeOfferEvent(std::int32_t product, std::int32_t value, bool flag1,
                                                      bool flag2) {
  Offers message;
  message.set_product_id(static_cast<std::uint32_t>(product));
  message.set_offer_reasons(static_cast<std::uint32_t>(value));
  message.set_offered(flag1);
  message.set_try_offer(flag2);
  return MakeOffersEvent(2, message);
}

std::shared_ptr<event_manager::IEvent> MakeOfferResultEvent(std::int32_t product, std::int32_t result) {
  Offers message;
  message.set_product_id(static_cast<std::uint32_t>(product));
  message.set_offer_result(static_cast<std::uint32_t>(result));
  return MakeOffersEvent(3, message);
}

std::shared_ptr<event_manager::IEvent> MakePshDataEvent(const std::string& psh) {
  auto event = event_manager::MakeEvent(1, 26, 1);
  PshData message;
  message.set_psh(psh);
  SetPshDataParam(*event, message);
  return event;
}

std::shared_ptr<event_manager::IEvent> MakePgdwlidEvent(const std::string& page_download_id,
                                                        const std::string& landing_page_id) {
  auto event = event_manager::MakeEvent(1, 27, 1);
  Pgdwlid message;
  if (!page_download_id.empty()) message.set_pgdwlid(page_download_id);
  if (!landing_page_id.empty()) message.set_pglpid(landing_page_id);
  SetPgdwlidParam(*event, message);
  return event;
}

}  // namespace plx::antivirus::events
