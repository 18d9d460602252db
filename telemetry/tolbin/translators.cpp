#include "telemetry/tolbin/translators.h"

#include "framework/exceptions/exceptions.h"
#include "telemetry/tolbin/translation.h"

namespace plx::event_manager::tolbin {

namespace detail {

TranslationResult DefaultTolbinTranslatorImpl::Translate(const std::shared_ptr<const IEvent>& event) {
  if (!event) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckEventVersion(*event);
  return {product_code_, MakeTolbinEvent(event, GetTolbinEventId(*event))};
}

}  // namespace detail

TranslationResult OstrelEventTranslator::Translate(const std::shared_ptr<const IEvent>& event) {
  if (!event || !IsOstrelEventType(event->GetType())) return {};
  const EventType type = event->GetType();
  // Bit 31 is clear in an Ostrel type, so this keeps the product code in the low 28 bits.
  const std::int32_t product = MapProductCodeByBrand(type.first & 0x0FFFFFFF);
  return {product, MakeTolbinEvent(event, {static_cast<std::uint32_t>(type.second),
                                           static_cast<std::uint32_t>(type.third)})};
}

}  // namespace plx::event_manager::tolbin
