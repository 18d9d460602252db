// Security Center's objects over the profile's "security_center" list.
#include "platform/com/security_center.h"

#include <map>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include <json/json.h>

#include "platform/com/detail/com_counted.h"
#include "platform/com/detail/wql.h"
#include "platform/network/firewall/firewall_rules.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

const CLSID CLSID_WSCProductList = {0x17072F7B, 0x9ABE, 0x4A74, {0xA2, 0x61, 0x1E, 0xB7, 0x6B, 0x55, 0x10, 0x7A}};
const IID IID_IWSCProductList = {0x722A338C, 0x6E8E, 0x4E72, {0xAC, 0x27, 0x14, 0x17, 0xFB, 0x0C, 0x81, 0xC2}};
const IID IID_IWscProduct = {0x8C38232E, 0x3A45, 0x4A27, {0x92, 0xB0, 0x1A, 0x16, 0xA9, 0x75, 0xF6, 0x69}};
const IID IID_IWscProduct2 = {0xF896CA54, 0xFE09, 0x4403, {0x86, 0xD4, 0x23, 0xCB, 0x48, 0x8D, 0x81, 0xD8}};
const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const CLSID CLSID_NetFwPolicy2 = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
const IID IID_INetFwPolicy2 = {0x98325047, 0xC671, 0x4174, {0x8D, 0x81, 0xDE, 0xFC, 0xD3, 0xF0, 0x31, 0x86}};

namespace plx::platform::detail {

namespace {

const Json::Value& security_center() { return current_machine().profile().document["security_center"]; }

// Products that WMI's DeleteInstance removed, as "<provider>:<guid>" texts, kept beside the profile.
std::filesystem::path removed_file() { return current_machine().root() / "security_center_removed.json"; }

Json::Value removed_products() {
  Json::Value removed(Json::arrayValue);
  std::ifstream in(removed_file());
  if (in) {
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!Json::parseFromStream(reader, in, &removed, &errors) || !removed.isArray()) removed = Json::arrayValue;
  }
  return removed;
}

std::string removal_key(const Json::Value& product) {
  return std::to_string(product["provider"].asUInt()) + ":" + product["guid"].asString();
}

// The profile's products that are still there.
std::vector<Json::Value> products() {
  const Json::Value removed = removed_products();
  std::vector<Json::Value> left;
  for (const Json::Value& product : security_center()["products"]) {
    bool gone = false;
    for (const Json::Value& key : removed) gone = gone || key.asString() == removal_key(product);
    if (!gone) left.push_back(product);
  }
  return left;
}

void remove_product(const Json::Value& product) {
  Json::Value removed = removed_products();
  removed.append(removal_key(product));
  const std::filesystem::path target = removed_file();
  const std::filesystem::path temporary = target.string() + ".new";
  std::ofstream(temporary, std::ios::trunc) << Json::writeString(Json::StreamWriterBuilder(), removed);
  std::filesystem::rename(temporary, target);
}

std::wstring text_of(const Json::Value& v, const char* name) { return from_utf8(v[name].asString()); }


// --- the product list -------------------------------------------------------------------------------------------

class wsc_product final : public counted<IWscProduct2> {
 public:
  explicit wsc_product(Json::Value product) : product_(std::move(product)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IWscProduct, &IID_IWscProduct2});
  }
  HRESULT get_ProductName(BSTR* name) override { return copy_text(text_of(product_, "name"), name); }
  HRESULT get_ProductState(WSC_SECURITY_PRODUCT_STATE* state) override {
    if (!state) return E_POINTER;
    *state = WSC_SECURITY_PRODUCT_STATE(product_["state"].asInt());
    return S_OK;
  }
  HRESULT get_SignatureStatus(WSC_SECURITY_SIGNATURE_STATUS* status) override {
    if (!status) return E_POINTER;
    *status = product_.get("signature_up_to_date", true).asBool() ? WSC_SECURITY_PRODUCT_UP_TO_DATE
                                                                  : WSC_SECURITY_PRODUCT_OUT_OF_DATE;
    return S_OK;
  }
  HRESULT get_RemediationPath(BSTR* path) override {
    if (!product_.isMember("remediation_path")) return E_INVALIDARG;
    return copy_text(text_of(product_, "remediation_path"), path);
  }
  HRESULT get_ProductStateTimestamp(BSTR* timestamp) override { return copy_text(L"", timestamp); }
  HRESULT get_ProductGuid(BSTR* guid) override { return copy_text(text_of(product_, "guid"), guid); }

 private:
  Json::Value product_;
};

class wsc_product_list final : public counted<IWSCProductList> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IWSCProductList});
  }
  HRESULT Initialize(ULONG provider) override {
    if (initialized_) return E_INVALIDARG;
    initialized_ = true;
    for (const Json::Value& product : products()) {
      if (product["provider"].asUInt() == provider) products_.push_back(product);
    }
    return S_OK;
  }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = LONG(products_.size());
    return S_OK;
  }
  HRESULT get_Item(ULONG index, IWscProduct** product) override {
    if (!product) return E_POINTER;
    if (index >= products_.size()) return E_INVALIDARG;
    *product = new wsc_product(products_[index]);
    return S_OK;
  }

 private:
  bool initialized_ = false;
  std::vector<Json::Value> products_;
};

// --- WMI --------------------------------------------------------------------------------------------------------

bool vista_or_later() { return current_machine().profile().major_version >= 6; }

std::wstring wmi_namespace() { return vista_or_later() ? L"root\\SecurityCenter2" : L"root\\SecurityCenter"; }

const std::map<std::wstring, unsigned>& wmi_classes() {
  static const std::map<std::wstring, unsigned> classes = {
      {L"FirewallProduct", 1}, {L"VavoVoravProduct", 4}, {L"AntiSpywareProduct", 8}};
  return classes;
}

// The class of a name as WMI spells it, ignoring case; null when there is none.
const std::pair<const std::wstring, unsigned>* wmi_class(const std::wstring& name) {
  for (const auto& entry : wmi_classes()) {
    if (wql_same_text(entry.first, name)) return &entry;
  }
  return nullptr;
}

std::wstring wmi_path(const std::wstring& class_name, const std::wstring& guid) {
  return L"\\\\" + current_machine().profile().computer_name + L"\\" + wmi_namespace() + L":" + class_name +
         L".instanceGuid=\"" + guid + L"\"";
}

// The properties WMI shows of a product, in the namespace of the machine's Windows version.
Json::Value wmi_properties(const Json::Value& product) {
  Json::Value p(Json::objectValue);
  for (const auto& [name, provider] : wmi_classes()) {
    if (provider == product["provider"].asUInt()) {
      p["__Path"] = to_utf8(wmi_path(name, from_utf8(product["guid"].asString())));
    }
  }
  p["displayName"] = product["name"];
  p["instanceGuid"] = product["guid"];
  const int state = product["state"].asInt();
  const bool on = state == WSC_SECURITY_PRODUCT_STATE_ON;
  const bool up_to_date = product.get("signature_up_to_date", true).asBool();
  if (vista_or_later()) {
    p["productState"] = (product["provider"].asInt() << 16) | (on ? 0x1000 : 0) | (up_to_date ? 0 : 0x10);
  } else {
    p["enabled"] = on;
    p["onAccessScanningEnabled"] = on;
    p["productEnabled"] = on;
    p["productUptoDate"] = up_to_date;
  }
  for (const std::string& name : product["wmi"].getMemberNames()) p[name] = product["wmi"][name];
  return p;
}

class wmi_object final : public counted<IWbemClassObject> {
 public:
  explicit wmi_object(Json::Value properties) : properties_(std::move(properties)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override { return answer(iid, object, {&IID_IUnknown}); }
  HRESULT Get(LPCWSTR name, LONG, VARIANT* value, LONG* type, LONG* flavor) override {
    if (!name || !value) return E_INVALIDARG;
    const std::string key = to_utf8(name);
    if (!properties_.isMember(key)) return WBEM_E_NOT_FOUND;
    const Json::Value& v = properties_[key];
    VariantInit(value);
    if (v.isNull()) {
      value->vt = VT_NULL;
    } else if (v.isBool()) {
      value->vt = VT_BOOL;
      value->boolVal = v.asBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (v.isInt() || v.isUInt()) {
      value->vt = VT_I4;
      value->lVal = LONG(v.asInt64());
    } else if (v.isString()) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(from_utf8(v.asString()).c_str());
    } else {
      value->vt = VT_UI4;  // any other JSON value: a type the readers do not expect
      value->ulVal = 0;
    }
    if (type) *type = value->vt;
    if (flavor) *flavor = 0;
    return S_OK;
  }

 private:
  Json::Value properties_;
};

class wmi_enumerator final : public counted<IEnumWbemClassObject> {
 public:
  explicit wmi_enumerator(std::vector<Json::Value> objects) : objects_(std::move(objects)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override { return answer(iid, object, {&IID_IUnknown}); }
  HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    if (!objects || !returned) return E_INVALIDARG;
    *returned = 0;
    while (*returned < count && next_ < objects_.size()) objects[(*returned)++] = new wmi_object(objects_[next_++]);
    return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }

 private:
  std::vector<Json::Value> objects_;
  std::size_t next_ = 0;
};

// A property's value as WQL compares it.
std::optional<std::wstring> wql_text(const Json::Value& properties, const std::wstring& name) {
  for (const std::string& member : properties.getMemberNames()) {
    if (!wql_same_text(from_utf8(member), name)) continue;
    const Json::Value& v = properties[member];
    if (v.isBool()) return v.asBool() ? L"TRUE" : L"FALSE";
    if (v.isIntegral() || v.isString()) return from_utf8(v.asString());
    return std::nullopt;
  }
  return std::nullopt;
}

class wmi_services final : public counted<IWbemServices> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override { return answer(iid, object, {&IID_IUnknown}); }
  HRESULT DeleteInstance(const BSTR object_path, LONG, void*, void** call_result) override {
    if (!object_path || call_result) return E_INVALIDARG;
    std::wstring path = object_path;
    // An optional "\\<computer>\<namespace>:" in front of the class.
    if (const std::size_t colon = path.find(L':'); colon != std::wstring::npos) {
      const std::wstring prefix = path.substr(0, colon);
      const std::wstring local = L"\\\\" + current_machine().profile().computer_name + L"\\" + wmi_namespace();
      if (!wql_same_text(prefix, local) && !wql_same_text(prefix, L"\\\\.\\" + wmi_namespace()) &&
          !wql_same_text(prefix, wmi_namespace())) {
        return WBEM_E_INVALID_OBJECT_PATH;
      }
      path = path.substr(colon + 1);
    }
    const std::size_t dot = path.find(L'.');
    const std::wstring key = L"instanceGuid=\"";
    if (dot == std::wstring::npos || path.size() < dot + 1 + key.size() + 1 ||
        !wql_same_text(path.substr(dot + 1, key.size()), key) || path.back() != L'"') {
      return WBEM_E_INVALID_OBJECT_PATH;
    }
    const auto* cls = wmi_class(path.substr(0, dot));
    if (!cls) return WBEM_E_INVALID_CLASS;
    const std::wstring guid = path.substr(dot + 1 + key.size(), path.size() - dot - 2 - key.size());
    for (const Json::Value& product : products()) {
      if (product["provider"].asUInt() != cls->second) continue;
      const auto shown = wql_text(wmi_properties(product), L"instanceGuid");
      if (shown && wql_same_text(*shown, guid)) {
        remove_product(product);
        return S_OK;
      }
    }
    return WBEM_E_NOT_FOUND;
  }
  HRESULT CreateInstanceEnum(const BSTR class_name, LONG, void*, IEnumWbemClassObject** enumerator) override {
    if (!class_name || !enumerator) return E_INVALIDARG;
    const auto provider = wmi_classes().find(class_name);
    if (provider == wmi_classes().end()) return WBEM_E_INVALID_CLASS;
    return enumerate(provider->second, nullptr, enumerator);
  }
  HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, void*, IEnumWbemClassObject** enumerator) override {
    if (!language || !query || !enumerator) return E_INVALIDARG;
    if (!wql_same_text(language, L"WQL")) return WBEM_E_INVALID_QUERY_TYPE;
    const auto parsed = parse_wql(query);
    if (!parsed) return WBEM_E_INVALID_QUERY;
    const auto* cls = wmi_class(parsed->class_name);
    if (!cls) return WBEM_E_INVALID_CLASS;
    return enumerate(cls->second, &*parsed, enumerator);
  }

 private:
  static HRESULT enumerate(unsigned provider, const wql_query* query, IEnumWbemClassObject** enumerator) {
    std::vector<Json::Value> objects;
    for (const Json::Value& product : products()) {
      if (product["provider"].asUInt() != provider) continue;
      Json::Value properties = wmi_properties(product);
      if (!query || wql_matches(*query, [&](const std::wstring& name) { return wql_text(properties, name); })) {
        objects.push_back(std::move(properties));
      }
    }
    *enumerator = new wmi_enumerator(std::move(objects));
    return S_OK;
  }
};

class wmi_locator final : public counted<IWbemLocator> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IWbemLocator});
  }
  HRESULT ConnectServer(const BSTR name_space, const BSTR, const BSTR, const BSTR, LONG, const BSTR, void*,
                        IWbemServices** services) override {
    if (!name_space || !services) return E_INVALIDARG;
    // "\\.\" names the local machine, as WMI takes it.
    std::wstring asked = name_space;
    if (asked.rfind(L"\\\\.\\", 0) == 0) asked = asked.substr(4);
    if (!wql_same_text(asked, wmi_namespace())) return WBEM_E_INVALID_NAMESPACE;
    *services = new wmi_services;
    return S_OK;
  }
};

// --- firewall policy ----------------------------------------------------------------------------------------------

class firewall_policy final : public counted<INetFwPolicy2> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_INetFwPolicy2});
  }
  HRESULT get_CurrentProfileTypes(LONG* profiles) override {
    if (!profiles) return E_POINTER;
    *profiles = security_center()["firewall"].get("current_profiles", 2).asInt();
    return S_OK;
  }
  HRESULT get_FirewallEnabled(NET_FW_PROFILE_TYPE2 profile, VARIANT_BOOL* enabled) override {
    if (!enabled) return E_POINTER;
    const Json::Value& firewall = security_center()["firewall"];
    if (firewall.get("failing_profiles", 0).asInt() & profile) return E_INVALIDARG;
    *enabled = (firewall.get("enabled_profiles", 7).asInt() & profile) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Rules(INetFwRules** rules) override { return create_firewall_rules(rules); }
};

template <class Object>
HRESULT hand_out(const IID& iid, void** object) {
  auto* made = new Object;
  const HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

}  // namespace

HRESULT create_security_center_object(const CLSID& clsid, const IID& iid, void** object) {
  const machine_profile& p = current_machine().profile();
  if (clsid == CLSID_WSCProductList) {
    const bool has_list = p.major_version > 10 || (p.major_version == 10 && p.build_number >= 16299);
    return has_list ? hand_out<wsc_product_list>(iid, object) : REGDB_E_CLASSNOTREG;
  }
  if (clsid == CLSID_WbemLocator) return hand_out<wmi_locator>(iid, object);
  if (clsid == CLSID_NetFwPolicy2) {
    return p.major_version >= 6 ? hand_out<firewall_policy>(iid, object) : REGDB_E_CLASSNOTREG;
  }
  if (clsid == CLSID_NetFwRule) {
    return p.major_version >= 6 ? create_firewall_rule_object(clsid, iid, object) : REGDB_E_CLASSNOTREG;
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace plx::platform::detail
