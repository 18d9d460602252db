// The user identity that producers make from two texts (`detail::UserIdentity`): an empty text is absent.
// Decoded identities are made by binary_forms.h.
//
// Threading: immutable after construction; any thread.
#pragma once

#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager::detail {

class UserIdentity final : public mi::Exportable<IUserIdentity> {
 public:
  static constexpr const char* type_name = "plx::event_manager::detail::UserIdentity";

  UserIdentity(std::wstring uuid, std::wstring secondary_id)
      : uuid_(std::move(uuid)), secondary_id_(std::move(secondary_id)) {}

  unsigned InterfaceVersion() const override { return IUserIdentity::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool GetUuid(std::wstring& value) const override { return Get(uuid_, value); }
  bool GetSecondaryId(std::wstring& value) const override { return Get(secondary_id_, value); }

 private:
  static bool Get(const std::wstring& held, std::wstring& value) {
    if (held.empty()) return false;
    value = held;
    return true;
  }

  std::wstring uuid_;
  std::wstring secondary_id_;
};

}  // namespace plx::event_manager::detail
