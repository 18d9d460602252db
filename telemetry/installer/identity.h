// The installer's product identity: product 1 with the setup data's branding product code as its variant,
// the version of the product being installed (the installed one for any other operation) and the machine
// fingerprint and installation GUID of the setup data. Values are read at each call.
//
// Threading: reads the setup data without a lock; the engine sets the fields before the first event.
#pragma once

#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

class LocalStorage;

namespace plx::antivirus::events {

class Identity final : public mi::Exportable<event_manager::IProductIdentity> {
 public:
  static constexpr const char* type_name = "plx::antivirus::events::Identity";

  // `storage` must outlive the identity.
  explicit Identity(const LocalStorage& storage) : storage_(storage) {}

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool GetProductCode(int& value) const override;
  bool GetProductVariant(int& value) const override;
  // "{}.{}.{}" of the packed version.
  bool GetProductDescription(std::wstring& value) const override;
  // The packed version's low 16 bits.
  bool GetInternalVersion(int& value) const override;
  bool GetBuildVariant(int&) const override { return false; }
  bool GetPartnerId(std::wstring&) const override { return false; }
  bool GetHwId(std::wstring& value) const override;
  bool GetGuid(std::wstring& value) const override;
  bool GetVpnName(std::wstring&) const override { return false; }
  std::vector<std::string> GetCustomDataIds() const override { return {}; }
  bool GetCustomData(const std::string&, std::vector<std::uint8_t>&) const override { return false; }
  bool GetBackendEnvironment(std::wstring&) const override { return false; }
  bool GetProductLanguage(std::wstring&) const override { return false; }
  bool GetEndpointId(std::wstring&) const override { return false; }
  bool GetFingerPrint(std::wstring&) const override { return false; }
  bool GetAccountIds(std::vector<std::wstring>&) const override { return false; }
  bool GetTenantId(std::wstring&) const override { return false; }
  bool GetRepoId(std::wstring&) const override { return false; }

 private:
  std::uint32_t Version() const;

  const LocalStorage& storage_;
};

}  // namespace plx::antivirus::events
