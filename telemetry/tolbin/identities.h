// The identities of the event manager in the telemetry client's form: `TolbinProductIdentityImpl` forwards a
// product identity, turning product code 1 into the running brand's telemetry code, remapping the variant of
// product 1 and parsing the eight Ostrel sub-messages out of its custom data once, at construction;
// `TolbinUserIdentityImpl` forwards a user identity.
//
// Threading: immutable after construction; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "telemetry/client/identities.h"
#include "telemetry/events/event_manager.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace plx::event_manager::tolbin {

class TolbinProductIdentityImpl final : public mi::Exportable<tolbin_client::ITolbinProductIdentity> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::TolbinProductIdentityImpl";

  // plx::WrongIfcVersion for an identity of another version. Custom data that does not parse is ignored.
  explicit TolbinProductIdentityImpl(std::shared_ptr<const IProductIdentity> identity);

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // -1 when the wrapped identity has no product code.
  std::int32_t GetProductCode() const override;
  bool GetEdition(std::int32_t& edition) const override;
  bool GetVersion(std::wstring& version) const override { return identity_->GetProductDescription(version); }
  bool GetBuild(std::int32_t& build) const override { return identity_->GetInternalVersion(build); }
  bool GetBuildVariant(std::int32_t& variant) const override { return identity_->GetBuildVariant(variant); }
  bool GetMode(std::int32_t&) const override { return false; }
  bool GetState(std::int32_t&) const override { return false; }
  bool GetLanguage(std::wstring&) const override { return false; }
  bool GetGuiVersion(std::string&) const override { return false; }
  bool GetPartnerId(std::wstring& id) const override { return identity_->GetPartnerId(id); }
  bool GetGoogleId(std::wstring&) const override { return false; }
  bool GetFacebookId(std::int64_t&) const override { return false; }
  bool GetHwid(std::wstring& hwid) const override { return identity_->GetHwId(hwid); }
  bool GetGuid(std::wstring& guid) const override { return identity_->GetGuid(guid); }
  bool GetVpnName(std::wstring& name) const override { return identity_->GetVpnName(name); }
  void GetOstrelProduct(std::shared_ptr<const ostrel::proto::Product>& m) const override { m = product_; }
  void GetInstallation(std::shared_ptr<const ostrel::proto::Installation>& m) const override { m = installation_; }
  void GetCorvil(std::shared_ptr<const ostrel::proto::Corvil>& m) const override { m = corvil_; }
  void GetBrowser(std::shared_ptr<const ostrel::proto::Browser>& m) const override { m = browser_; }
  void GetAbTest(std::shared_ptr<const ostrel::proto::ABTest>& m) const override { m = ab_test_; }
  void GetSmb(std::shared_ptr<const ostrel::proto::SMB>& m) const override { m = smb_; }
  void GetMigration(std::shared_ptr<const ostrel::proto::Migration>& m) const override { m = migration_; }
  void GetSettings(std::shared_ptr<const ostrel::proto::Settings>& m) const override { m = settings_; }
  bool GetBackendEnvironment(std::wstring& v) const override { return identity_->GetBackendEnvironment(v); }
  bool GetProductLanguage(std::wstring& v) const override { return identity_->GetProductLanguage(v); }
  bool GetEndpointId(std::wstring& v) const override { return identity_->GetEndpointId(v); }
  bool GetFingerprint(std::wstring& v) const override { return identity_->GetFingerPrint(v); }
  bool GetAccountIds(std::vector<std::wstring>& v) const override { return identity_->GetAccountIds(v); }
  bool GetTenantId(std::wstring& v) const override { return identity_->GetTenantId(v); }
  bool GetRepoId(std::wstring& v) const override { return identity_->GetRepoId(v); }

 private:
  template <class Message>
  std::shared_ptr<const Message> Load(const char* key) const;

  std::shared_ptr<const IProductIdentity> identity_;
  std::shared_ptr<const ostrel::proto::Product> product_;
  std::shared_ptr<const ostrel::proto::Installation> installation_;
  std::shared_ptr<const ostrel::proto::Corvil> corvil_;
  std::shared_ptr<const ostrel::proto::Browser> browser_;
  std::shared_ptr<const ostrel::proto::ABTest> ab_test_;
  std::shared_ptr<const ostrel::proto::SMB> smb_;
  std::shared_ptr<const ostrel::proto::Migration> migration_;
  std::shared_ptr<const ostrel::proto::Settings> settings_;
};

class TolbinUserIdentityImpl final : public mi::Exportable<tolbin_client::ITolbinUserIdentity> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::TolbinUserIdentityImpl";

  // plx::WrongIfcVersion for an identity of another version.
  explicit TolbinUserIdentityImpl(std::shared_ptr<const IUserIdentity> identity);

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  bool GetUuid(std::wstring& uuid) const override { return identity_->GetUuid(uuid); }
  bool GetSecondaryId(std::wstring& id) const override { return identity_->GetSecondaryId(id); }

 private:
  std::shared_ptr<const IUserIdentity> identity_;
};

}  // namespace plx::event_manager::tolbin
