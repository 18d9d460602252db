// Security Center's objects over the profile's "security_center" list.
#include "platform/security_center.h"

#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/detail/com_counted.h"
#include "platform/firewall_rules.h"
#include "platform/machine.h"
#include "platform/wide.h"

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
    for (const Json::Value& product : security_center()["products"]) {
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

// The properties WMI shows of a product, in the namespace of the machine's Windows version.
Json::Value wmi_properties(const Json::Value& product) {
  Json::Value p(Json::objectValue);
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

class wmi_services final : public counted<IWbemServices> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override { return answer(iid, object, {&IID_IUnknown}); }
  HRESULT CreateInstanceEnum(const BSTR class_name, LONG, void*, IEnumWbemClassObject** enumerator) override {
    if (!class_name || !enumerator) return E_INVALIDARG;
    static const std::map<std::wstring, unsigned> providers = {
        {L"FirewallProduct", 1}, {L"VavoVoravProduct", 4}, {L"AntiSpywareProduct", 8}};
    const auto provider = providers.find(class_name);
    if (provider == providers.end()) return WBEM_E_INVALID_CLASS;
    std::vector<Json::Value> objects;
    for (const Json::Value& product : security_center()["products"]) {
      if (product["provider"].asUInt() == provider->second) objects.push_back(wmi_properties(product));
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
    const std::wstring wanted = vista_or_later() ? L"root\\SecurityCenter2" : L"root\\SecurityCenter";
    if (to_utf8(name_space) != to_utf8(wanted)) return WBEM_E_INVALID_NAMESPACE;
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
