#include "telemetry/records/identity/identity_bundle.h"

#include <cstdint>
#include <vector>

#include <google/protobuf/unknown_field_set.h>

#include "framework/strings/conversions.h"
#include "telemetry/records/identity/platform_facts.h"

namespace plx::tolbin_client {

namespace {

// Calls `set` with the value when the identity has one.
template <class T, class Get, class Set>
void Take(Get get, Set set) {
  T value{};
  if (get(value)) set(value);
}

std::string Utf8(const std::wstring& text) { return strings::to_narrow_utf8(text); }

// A copy of the identity's message, or none.
template <class Message>
std::shared_ptr<const Message> CopyOf(const ITolbinProductIdentity& identity,
                                      void (ITolbinProductIdentity::*get)(std::shared_ptr<const Message>&) const) {
  std::shared_ptr<const Message> message;
  (identity.*get)(message);
  return message ? std::make_shared<const Message>(*message) : nullptr;
}

std::shared_ptr<tolbin_data::proto::Product> BuildV3Product(const ITolbinProductIdentity& id) {
  auto p = std::make_shared<tolbin_data::proto::Product>();
  p->set_code(id.GetProductCode());
  Take<std::int32_t>([&](auto& v) { return id.GetEdition(v); }, [&](auto v) { p->set_variant(v); });
  Take<std::wstring>([&](auto& v) { return id.GetVersion(v); }, [&](const auto& v) {
    if (!v.empty()) p->set_version(Utf8(v));
  });
  Take<std::int32_t>([&](auto& v) { return id.GetBuild(v); }, [&](auto v) { p->set_internal_version(v); });
  Take<std::int32_t>([&](auto& v) { return id.GetBuildVariant(v); }, [&](auto v) { p->set_build_variant(v); });
  Take<std::wstring>([&](auto& v) { return id.GetPartnerId(v); }, [&](const auto& v) { p->set_partner_id(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetBackendEnvironment(v); },
                     [&](const auto& v) { p->set_backend_environment(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetProductLanguage(v); },
                     [&](const auto& v) { p->set_product_language(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetTenantId(v); }, [&](const auto& v) { p->set_tenant_id(Utf8(v)); });
  p->set_platform(tolbin_data::proto::WINDOWS);
  const std::int32_t architecture = RecordArchitecture(GetOsFacts().architecture);
  if (tolbin_data::proto::Architecture_IsValid(architecture)) {
    p->set_architecture(static_cast<tolbin_data::proto::Architecture>(architecture));
  } else {
    // The field is closed: 0 (ia64, arm) goes out as an unknown field of the same number.
    p->mutable_unknown_fields()->AddVarint(tolbin_data::proto::Product::kArchitectureFieldNumber, 0);
  }
  p->set_platform_version(GetOsDisplayText());
  Take<std::wstring>([&](auto& v) { return id.GetRepoId(v); }, [&](const auto& v) { p->set_repo_id(Utf8(v)); });
  return p;
}

template <class Identity>
void SetAccountIds(const ITolbinProductIdentity& id, Identity& identity) {
  Take<std::vector<std::wstring>>([&](auto& v) { return id.GetAccountIds(v); }, [&](const auto& ids) {
    for (const auto& one : ids) identity.add_account_ids(Utf8(one));
  });
}

std::shared_ptr<tolbin_data::proto::Identity> BuildV3Identity(const ITolbinProductIdentity& id) {
  auto i = std::make_shared<tolbin_data::proto::Identity>();
  Take<std::wstring>([&](auto& v) { return id.GetGoogleId(v); }, [&](const auto& v) { i->set_google(Utf8(v)); });
  Take<std::int64_t>([&](auto& v) { return id.GetFacebookId(v); }, [&](auto v) { i->set_facebook(v); });
  Take<std::wstring>([&](auto& v) { return id.GetHwid(v); }, [&](const auto& v) { i->set_hwid(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetGuid(v); }, [&](const auto& v) { i->set_guid(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetVpnName(v); }, [&](const auto& v) { i->set_vpn_name(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetEndpointId(v); }, [&](const auto& v) { i->set_endpoint_id(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetFingerprint(v); }, [&](const auto& v) { i->set_fingerprint(Utf8(v)); });
  SetAccountIds(id, *i);
  return i;
}

std::shared_ptr<const ostrel::proto::Product> BuildV4Product(const ITolbinProductIdentity& id) {
  std::shared_ptr<const ostrel::proto::Product> ready;
  id.GetOstrelProduct(ready);
  if (ready) return ready;
  using P = ostrel::proto::Product;
  auto p = std::make_shared<P>();
  p->set_id(id.GetProductCode());
  Take<std::int32_t>([&](auto& v) { return id.GetEdition(v); }, [&](auto v) { p->set_edition(v); });
  Take<std::wstring>([&](auto& v) { return id.GetVersion(v); }, [&](const auto& v) {
    if (!v.empty()) p->set_version_app(Utf8(v));
  });
  Take<std::int32_t>([&](auto& v) { return id.GetBuild(v); }, [&](auto v) { p->set_build(v); });
  Take<std::wstring>([&](auto& v) { return id.GetPartnerId(v); }, [&](const auto& v) { p->set_partner_id(Utf8(v)); });
  // Closed enumerations: a value outside the range is not set.
  Take<std::int32_t>([&](auto& v) { return id.GetMode(v); }, [&](auto v) {
    if (P::Mode_IsValid(v)) p->set_mode(static_cast<P::Mode>(v));
  });
  Take<std::int32_t>([&](auto& v) { return id.GetState(v); }, [&](auto v) {
    if (P::State_IsValid(v)) p->set_state(static_cast<P::State>(v));
  });
  Take<std::wstring>([&](auto& v) { return id.GetLanguage(v); }, [&](const auto& v) { p->set_lang(Utf8(v)); });
  Take<std::string>([&](auto& v) { return id.GetGuiVersion(v); }, [&](const auto& v) { p->set_version_gui(v); });
  Take<std::wstring>([&](auto& v) { return id.GetTenantId(v); }, [&](const auto& v) { p->set_tenant_id(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetRepoId(v); }, [&](const auto& v) { p->set_repo_id(Utf8(v)); });
  return p;
}

std::shared_ptr<ostrel::proto::Identity> BuildV4Identity(const ITolbinProductIdentity& id) {
  auto i = std::make_shared<ostrel::proto::Identity>();
  Take<std::wstring>([&](auto& v) { return id.GetHwid(v); }, [&](const auto& v) { i->set_hwid(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetGuid(v); }, [&](const auto& v) { i->set_guid(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetEndpointId(v); }, [&](const auto& v) { i->set_endpoint_id(Utf8(v)); });
  Take<std::wstring>([&](auto& v) { return id.GetFingerprint(v); }, [&](const auto& v) { i->set_fingerprint(Utf8(v)); });
  SetAccountIds(id, *i);
  return i;
}

template <class Message>
bool SameMember(const std::shared_ptr<const Message>& a, const std::shared_ptr<const Message>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->SerializeAsString() == b->SerializeAsString();
}

template <class Identity>
bool HasIds(const Identity& identity, const std::string& uuid, const std::string& be_application_id) {
  return identity.uuid() == uuid && identity.be_application_id() == be_application_id;
}

template <class Identity>
std::shared_ptr<const Identity> WithIds(const Identity& identity, const std::string& uuid,
                                        const std::string& be_application_id) {
  auto changed = std::make_shared<Identity>(identity);
  if (uuid.empty()) {
    changed->clear_uuid();
  } else {
    changed->set_uuid(uuid);
  }
  if (be_application_id.empty()) {
    changed->clear_be_application_id();
  } else {
    changed->set_be_application_id(be_application_id);
  }
  return changed;
}

}  // namespace

IdentityBundle BuildIdentityBundle(const ITolbinProductIdentity& identity) {
  IdentityBundle bundle;
  bundle.v3_product = BuildV3Product(identity);
  bundle.v3_identity = BuildV3Identity(identity);
  bundle.v4_product = BuildV4Product(identity);
  bundle.v4_identity = BuildV4Identity(identity);
  bundle.installation = CopyOf(identity, &ITolbinProductIdentity::GetInstallation);
  bundle.corvil = CopyOf(identity, &ITolbinProductIdentity::GetCorvil);
  bundle.browser = CopyOf(identity, &ITolbinProductIdentity::GetBrowser);
  bundle.ab_test = CopyOf(identity, &ITolbinProductIdentity::GetAbTest);
  bundle.smb = CopyOf(identity, &ITolbinProductIdentity::GetSmb);
  bundle.migration = CopyOf(identity, &ITolbinProductIdentity::GetMigration);
  bundle.settings = CopyOf(identity, &ITolbinProductIdentity::GetSettings);
  return bundle;
}

bool operator==(const IdentityBundle& a, const IdentityBundle& b) {
  return SameMember(a.v3_product, b.v3_product) && SameMember(a.v3_identity, b.v3_identity) &&
         SameMember(a.v4_product, b.v4_product) && SameMember(a.v4_identity, b.v4_identity) &&
         SameMember(a.installation, b.installation) && SameMember(a.corvil, b.corvil) &&
         SameMember(a.browser, b.browser) && SameMember(a.ab_test, b.ab_test) && SameMember(a.smb, b.smb) &&
         SameMember(a.migration, b.migration) && SameMember(a.settings, b.settings);
}

bool WriteUserIds(IdentityBundle& bundle, const std::string& uuid, const std::string& be_application_id) {
  if (!bundle.v3_identity || HasIds(*bundle.v3_identity, uuid, be_application_id)) return false;
  bundle.v3_identity = WithIds(*bundle.v3_identity, uuid, be_application_id);
  if (bundle.v4_identity) bundle.v4_identity = WithIds(*bundle.v4_identity, uuid, be_application_id);
  return true;
}

}  // namespace plx::tolbin_client
