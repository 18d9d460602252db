// Test double of a user's identity: the uuid and the backend application id, each optional.
//
// Thread safety: filled before it is handed over, then only read.
#pragma once

#include <optional>
#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/client/identities.h"

namespace plx::tolbin_client::testing {

class test_user final : public mi::Exportable<ITolbinUserIdentity> {
 public:
  test_user(std::optional<std::wstring> uuid, std::optional<std::wstring> secondary)
      : uuid_(std::move(uuid)), secondary_(std::move(secondary)) {}
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "test_user"; }
  bool GetUuid(std::wstring& uuid) const override { return Read(uuid_, uuid); }
  bool GetSecondaryId(std::wstring& id) const override { return Read(secondary_, id); }

 private:
  static bool Read(const std::optional<std::wstring>& from, std::wstring& to) {
    if (!from) return false;
    to = *from;
    return true;
  }
  std::optional<std::wstring> uuid_;
  std::optional<std::wstring> secondary_;
};

}  // namespace plx::tolbin_client::testing
