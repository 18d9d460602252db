// The preprocessor every manager of the module starts with: an event (-1, 1, 3) carrying the text parameter
// "internal::uuid" sets the user identity of the event's session; everything passes.
//
// Threading: no state; called by its manager one call at a time.
#pragma once

#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager::detail {

// The parameter's name, one constant of the module.
extern const std::wstring kInternalUuidParameter;

class DefaultPreprocessor final : public mi::Exportable<IEventPreprocessor> {
 public:
  static constexpr const char* type_name = "plx::event_manager::detail::DefaultPreprocessor";

  unsigned InterfaceVersion() const override { return IEventPreprocessor::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool OnNewProductIdentity(IEventManager&, const std::shared_ptr<const IProductIdentity>&) override { return true; }
  bool OnNewUserIdentity(IEventManager&, std::int32_t, const std::shared_ptr<const IUserIdentity>&) override {
    return true;
  }
  void OnCloseSession(IEventManager&, std::int32_t) override {}
  // error "'internal::uuid' event parameter not found." for a (-1, 1, 3) event without it.
  bool OnNewEvent(IEventManager& manager, const std::shared_ptr<const IEvent>& event) override;
  void OnClose(IEventManager&) override {}
};

}  // namespace plx::event_manager::detail
