// The two translators that come with the telemetry consumer: `DefaultTolbinTranslatorImpl`, which sends
// every event to one fixed product code under the id of the event-id rule, and `OstrelEventTranslator`,
// which takes the product code and the id from an Ostrel event type (translation.h).
//
// Threading: no mutable state; any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/mi/implementations.h"
#include "telemetry/tolbin/interfaces.h"

namespace plx::event_manager::tolbin {

namespace detail {

class DefaultTolbinTranslatorImpl final : public mi::Exportable<IEventTranslator> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::detail::DefaultTolbinTranslatorImpl";

  explicit DefaultTolbinTranslatorImpl(std::int32_t product_code) : product_code_(product_code) {}

  unsigned InterfaceVersion() const override { return IEventTranslator::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  TranslationResult Translate(const std::shared_ptr<const IEvent>& event) override;

 private:
  const std::int32_t product_code_;
};

}  // namespace detail

class OstrelEventTranslator final : public mi::Exportable<IEventTranslator> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::OstrelEventTranslator";

  unsigned InterfaceVersion() const override { return IEventTranslator::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Product code -1 and no event for an event that is not of an Ostrel type.
  TranslationResult Translate(const std::shared_ptr<const IEvent>& event) override;
};

}  // namespace plx::event_manager::tolbin
