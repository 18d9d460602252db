// The installer's telemetry translator: its own installer events (1, 1, x) by a table of third numbers, the
// sample-submission events (1, 3, x) as 1.13.x, and every other installer event but the web-analytics hits by
// the telemetry consumer's id rule; all go to the running brand's telemetry code of product 1.
//
// Threading: no mutable state; called on the telemetry consumer's queue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "framework/mi/implementations.h"
#include "telemetry/tolbin/interfaces.h"

namespace plx::antivirus::events {

class DefaultTolbinTranslator final : public mi::Exportable<event_manager::tolbin::IEventTranslator> {
 public:
  static constexpr const char* type_name = "plx::antivirus::events::DefaultTolbinTranslator";

  DefaultTolbinTranslator();

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Product code -1 and no event for what it does not translate.
  event_manager::tolbin::TranslationResult Translate(
      const std::shared_ptr<const event_manager::IEvent>& event) override;

 private:
  const std::map<std::int32_t, tolbin_client::EventType> ids_;
};

}  // namespace plx::antivirus::events
