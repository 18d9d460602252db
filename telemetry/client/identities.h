// The identities that the telemetry client's callers describe: `ITolbinProductIdentity`, what a product says
// about itself and its installation (turned once into the identity bundle of its records), and
// `ITolbinUserIdentity`, the ids of one user. A text or number operation returns true and writes its out
// parameter when the value is available; a message operation writes an empty pointer when there is none.
//
// Threading: implemented by the caller; the telemetry client reads an identity on the thread that registers it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"

namespace plx::ostrel::proto {
class Product;
class Installation;
class Corvil;
class Browser;
class ABTest;
class SMB;
class Migration;
class Settings;
}  // namespace plx::ostrel::proto

namespace plx::tolbin_client {

class ITolbinProductIdentity : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinProductIdentity";
  static constexpr unsigned interface_version = 14;

  virtual std::int32_t GetProductCode() const = 0;
  virtual bool GetEdition(std::int32_t& edition) const = 0;
  virtual bool GetVersion(std::wstring& version) const = 0;
  virtual bool GetBuild(std::int32_t& build) const = 0;
  virtual bool GetBuildVariant(std::int32_t& variant) const = 0;
  virtual bool GetMode(std::int32_t& mode) const = 0;
  virtual bool GetState(std::int32_t& state) const = 0;
  virtual bool GetLanguage(std::wstring& language) const = 0;
  virtual bool GetGuiVersion(std::string& version) const = 0;
  virtual bool GetPartnerId(std::wstring& id) const = 0;
  virtual bool GetGoogleId(std::wstring& id) const = 0;
  virtual bool GetFacebookId(std::int64_t& id) const = 0;
  virtual bool GetHwid(std::wstring& hwid) const = 0;
  virtual bool GetGuid(std::wstring& guid) const = 0;
  virtual bool GetVpnName(std::wstring& name) const = 0;
  virtual void GetOstrelProduct(std::shared_ptr<const ostrel::proto::Product>& product) const = 0;
  virtual void GetInstallation(std::shared_ptr<const ostrel::proto::Installation>& installation) const = 0;
  virtual void GetCorvil(std::shared_ptr<const ostrel::proto::Corvil>& corvil) const = 0;
  virtual void GetBrowser(std::shared_ptr<const ostrel::proto::Browser>& browser) const = 0;
  virtual void GetAbTest(std::shared_ptr<const ostrel::proto::ABTest>& ab_test) const = 0;
  virtual void GetSmb(std::shared_ptr<const ostrel::proto::SMB>& smb) const = 0;
  virtual void GetMigration(std::shared_ptr<const ostrel::proto::Migration>& migration) const = 0;
  virtual void GetSettings(std::shared_ptr<const ostrel::proto::Settings>& settings) const = 0;
  virtual bool GetBackendEnvironment(std::wstring& environment) const = 0;
  virtual bool GetProductLanguage(std::wstring& language) const = 0;
  virtual bool GetEndpointId(std::wstring& id) const = 0;
  virtual bool GetFingerprint(std::wstring& fingerprint) const = 0;
  virtual bool GetAccountIds(std::vector<std::wstring>& ids) const = 0;
  virtual bool GetTenantId(std::wstring& id) const = 0;
  virtual bool GetRepoId(std::wstring& id) const = 0;
};

class ITolbinUserIdentity : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinUserIdentity";
  static constexpr unsigned interface_version = 1;

  virtual bool GetUuid(std::wstring& uuid) const = 0;
  // The backend application id.
  virtual bool GetSecondaryId(std::wstring& id) const = 0;
};

}  // namespace plx::tolbin_client
