// Test double of a product's identity: every value optional, set by the test.
//
// Thread safety: one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/client/identities.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace plx::tolbin_client::testing {

class test_identity final : public mi::Exportable<ITolbinProductIdentity> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "test_identity"; }

  std::int32_t code = 7;
  std::optional<std::int32_t> edition, build, build_variant, mode, state;
  std::optional<std::wstring> version, language, partner, google, hwid, guid, vpn, backend, product_language,
      endpoint, fingerprint, tenant, repo;
  std::optional<std::string> gui_version;
  std::optional<std::int64_t> facebook;
  std::optional<std::vector<std::wstring>> accounts;
  std::shared_ptr<const ostrel::proto::Product> ostrel_product;
  std::shared_ptr<const ostrel::proto::Installation> installation;
  std::shared_ptr<const ostrel::proto::Corvil> corvil;
  std::shared_ptr<const ostrel::proto::Browser> browser;
  std::shared_ptr<const ostrel::proto::ABTest> ab_test;
  std::shared_ptr<const ostrel::proto::SMB> smb;
  std::shared_ptr<const ostrel::proto::Migration> migration;
  std::shared_ptr<const ostrel::proto::Settings> settings;

  std::int32_t GetProductCode() const override { return code; }
  bool GetEdition(std::int32_t& v) const override { return get(edition, v); }
  bool GetVersion(std::wstring& v) const override { return get(version, v); }
  bool GetBuild(std::int32_t& v) const override { return get(build, v); }
  bool GetBuildVariant(std::int32_t& v) const override { return get(build_variant, v); }
  bool GetMode(std::int32_t& v) const override { return get(mode, v); }
  bool GetState(std::int32_t& v) const override { return get(state, v); }
  bool GetLanguage(std::wstring& v) const override { return get(language, v); }
  bool GetGuiVersion(std::string& v) const override { return get(gui_version, v); }
  bool GetPartnerId(std::wstring& v) const override { return get(partner, v); }
  bool GetGoogleId(std::wstring& v) const override { return get(google, v); }
  bool GetFacebookId(std::int64_t& v) const override { return get(facebook, v); }
  bool GetHwid(std::wstring& v) const override { return get(hwid, v); }
  bool GetGuid(std::wstring& v) const override { return get(guid, v); }
  bool GetVpnName(std::wstring& v) const override { return get(vpn, v); }
  void GetOstrelProduct(std::shared_ptr<const ostrel::proto::Product>& v) const override { v = ostrel_product; }
  void GetInstallation(std::shared_ptr<const ostrel::proto::Installation>& v) const override { v = installation; }
  void GetCorvil(std::shared_ptr<const ostrel::proto::Corvil>& v) const override { v = corvil; }
  void GetBrowser(std::shared_ptr<const ostrel::proto::Browser>& v) const override { v = browser; }
  void GetAbTest(std::shared_ptr<const ostrel::proto::ABTest>& v) const override { v = ab_test; }
  void GetSmb(std::shared_ptr<const ostrel::proto::SMB>& v) const override { v = smb; }
  void GetMigration(std::shared_ptr<const ostrel::proto::Migration>& v) const override { v = migration; }
  void GetSettings(std::shared_ptr<const ostrel::proto::Settings>& v) const override { v = settings; }
  bool GetBackendEnvironment(std::wstring& v) const override { return get(backend, v); }
  bool GetProductLanguage(std::wstring& v) const override { return get(product_language, v); }
  bool GetEndpointId(std::wstring& v) const override { return get(endpoint, v); }
  bool GetFingerprint(std::wstring& v) const override { return get(fingerprint, v); }
  bool GetAccountIds(std::vector<std::wstring>& v) const override { return get(accounts, v); }
  bool GetTenantId(std::wstring& v) const override { return get(tenant, v); }
  bool GetRepoId(std::wstring& v) const override { return get(repo, v); }

 private:
  template <class T>
  static bool get(const std::optional<T>& source, T& out) {
    if (!source) return false;
    out = *source;
    return true;
  }
};

}  // namespace plx::tolbin_client::testing
