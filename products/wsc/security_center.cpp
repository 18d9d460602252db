#include "products/wsc/security_center.h"

#include <string>

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/com_ptr.h"

namespace plx::wsc {

namespace {

using environment::os_version;

using wrappers::bstr;
using wrappers::com_ptr;

class variant {
 public:
  variant() { VariantInit(&value_); }
  ~variant() { VariantClear(&value_); }
  variant(const variant&) = delete;
  variant& operator=(const variant&) = delete;
  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }

 private:
  VARIANT value_;
};

void check(HRESULT result, const char* what) {
  if (FAILED(result)) throw exceptions::error(result, what);
}

// Decided once per process, on first use (the version record must not be read before the process runs).
bool vista_sp1_or_later() {
  static const bool answer = [] {
    try {
      return os_version::is_vista_or_later(1);
    } catch (const std::exception&) {
      return false;
    }
  }();
  return answer;
}

std::wstring get_string(IWbemClassObject* object, const wchar_t* name) {
  variant value;
  if (FAILED(object->Get(name, 0, value.get(), nullptr, nullptr))) {
    throw exceptions::error(exceptions::error_formatted, -1, L"wsc obj. Get {}", std::wstring(name));
  }
  switch ((*value).vt) {
    case VT_BSTR: return (*value).bstrVal ? std::wstring((*value).bstrVal) : std::wstring();
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_I4: return std::to_wstring(static_cast<ULONG>((*value).lVal));
    default: throw exceptions::fatal("get_value_str unsupported type of prop");
  }
}

long get_int(IWbemClassObject* object, const wchar_t* name) {
  variant value;
  if (FAILED(object->Get(name, 0, value.get(), nullptr, nullptr))) {
    throw exceptions::error(exceptions::error_formatted, -1, L"wsc obj.Get {}", std::wstring(name));
  }
  switch ((*value).vt) {
    case VT_I4: return (*value).lVal;
    case VT_BOOL: return (*value).boolVal ? 1 : 0;
    case VT_BSTR: {
      const std::wstring text = (*value).bstrVal ? (*value).bstrVal : L"";
      try {
        return std::stol(text);
      } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stol argument");
      } catch (const std::out_of_range&) {
        throw std::out_of_range("stol argument out of range");
      }
    }
    default: throw exceptions::fatal("get_value_int unsupported type of prop");
  }
}

void enumerate_product_list(ULONG provider, ProductList& list) {
  // Starting the Security Center service first is left out: the machine has no service control.
  com_ptr<IWSCProductList> products;
  check(CoCreateInstance(CLSID_WSCProductList, nullptr, CLSCTX_INPROC_SERVER, IID_IWSCProductList, products.out_void()),
        "create wsc product list");
  check(products->Initialize(provider), "initialize wsc product list");
  LONG count = 0;
  check(products->get_Count(&count), "get count of wsc products");
  list.reserve(list.size() + std::size_t(count));
  for (LONG index = 0; index < count; ++index) {
    com_ptr<IWscProduct> item;
    const HRESULT result = products->get_Item(ULONG(index), item.out());
    if (FAILED(result)) {
      throw exceptions::error(exceptions::error_formatted, result, "get wsc item {}", index);
    }
    list.push_back(ProductRecord::FromWscProduct(item.get()));
  }
}

void enumerate_wmi(ULONG provider, ProductList& list, const wchar_t* wmi_class) {
  com_ptr<IEnumWbemClassObject> enumerator;
  {
    const WmiConnection connection;
    const bstr name(wmi_class);
    check(connection.services()->CreateInstanceEnum(name.get(), WBEM_FLAG_FORWARD_ONLY, nullptr, enumerator.out()),
          "wbem_service->CreateInstanceEnum");
  }
  for (;;) {
    com_ptr<IWbemClassObject> object;
    ULONG returned = 0;
    const HRESULT result = enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
    check(result, "enumerator->Next");
    if (result != WBEM_S_FALSE && returned == 1) list.push_back(ProductRecord::FromWmiObject(object.get(), provider));
    if (result != WBEM_S_NO_ERROR) break;
  }
}

void add_windows_firewall(ProductList& list) {
  com_ptr<INetFwPolicy2> policy;
  check(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2, policy.out_void()),
        "create NetFwPolicy2");
  LONG current = 0;
  check(policy->get_CurrentProfileTypes(&current), "netFwPolicy2->get_CurrentProfileTypes");
  bool enabled = false;
  for (NET_FW_PROFILE_TYPE2 profile : {NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PUBLIC}) {
    if (!(current & profile)) continue;
    VARIANT_BOOL profile_on = VARIANT_FALSE;
    if (SUCCEEDED(policy->get_FirewallEnabled(profile, &profile_on)) && profile_on) {
      enabled = true;
      break;
    }
  }
  list.push_back({L"Windows Firewall", L"", enabled ? on : off, L"", 1});
}

}  // namespace

ProductRecord ProductRecord::FromWscProduct(IWscProduct* product) {
  if (!product) throw exceptions::error(E_POINTER, "Invalid pointer");
  ProductRecord record;
  bstr text;
  check(product->get_ProductName(text.out()), "cannot get product name from wsc");
  record.name = text.text();
  com_ptr<IWscProduct2> second;
  if (SUCCEEDED(product->QueryInterface(IID_IWscProduct2, second.out_void()))) {
    bstr guid;
    check(second->get_ProductGuid(guid.out()), "cannot get instance guid from wsc");
    record.instance_guid = guid.text();
  }
  bstr path;
  if (SUCCEEDED(product->get_RemediationPath(path.out()))) record.remediation_path = path.text();
  WSC_SECURITY_PRODUCT_STATE state{};
  check(product->get_ProductState(&state), "cannot get prod_state");
  record.state = state;
  WSC_SECURITY_SIGNATURE_STATUS status{};
  check(product->get_SignatureStatus(&status), "cannot get signature_status");
  record.signature_status = status;
  return record;
}

ProductRecord ProductRecord::FromWmiObject(IWbemClassObject* object, ULONG provider) {
  if (!object) throw exceptions::error(E_POINTER, "Invalid pointer");
  ProductRecord record;
  record.name = get_string(object, L"displayName");
  record.instance_guid = get_string(object, L"instanceGuid");
  if (vista_sp1_or_later()) {
    const long state = get_int(object, L"productState");
    record.state = (state & 0x1000) ? on : off;
    record.signature_status = (state & 0xFF) == 0 ? 1 : 0;
  } else if (provider == WSC_SECURITY_PROVIDER_FIREWALL) {
    record.signature_status = 1;
    record.state = get_int(object, L"enabled") ? on : off;
  } else {
    const bool antivirus = provider == WSC_SECURITY_PROVIDER_ANTIVIRUS;
    record.signature_status = get_int(object, L"productUptoDate") ? 1 : 0;
    record.state = get_int(object, antivirus ? L"onAccessScanningEnabled" : L"productEnabled") ? on : off;
  }
  return record;
}

WmiConnection::WmiConnection() {
  com_ptr<IWbemLocator> locator;
  check(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.out_void()),
        "create CLSID_WbemLocator");
  const bstr name_space(os_version::is_vista_or_later() ? L"root\\SecurityCenter2" : L"root\\SecurityCenter");
  check(locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services_),
        "wbem_locator->ConnectServer");
}

WmiConnection::~WmiConnection() {
  if (services_) services_->Release();
}

void EnumerateProducts(ULONG provider, ProductList& list, const wchar_t* wmi_class) {
  if (os_version::is_windows10_build_or_later(16299)) {
    const bool spyware_by_wmi = provider == WSC_SECURITY_PROVIDER_ANTISPYWARE && os_version::is_windows10() &&
                                os_version::get_build_number() >= 14393;
    if (!spyware_by_wmi) return enumerate_product_list(provider, list);
  } else if (provider == WSC_SECURITY_PROVIDER_ANTISPYWARE && !os_version::is_vista_or_later()) {
    return;
  }
  enumerate_wmi(provider, list, wmi_class);
  if (provider == WSC_SECURITY_PROVIDER_FIREWALL && (os_version::is_windows_vista() || os_version::is_windows7())) {
    add_windows_firewall(list);
  }
}

ProductList GetFirewallProducts() {
  ProductList list;
  EnumerateProducts(WSC_SECURITY_PROVIDER_FIREWALL, list, L"FirewallProduct");
  return list;
}

ProductList GetVavovoravProducts() {
  ProductList list;
  EnumerateProducts(WSC_SECURITY_PROVIDER_ANTIVIRUS, list, L"VavoVoravProduct");
  return list;
}

ProductList GetAntispywareProducts() {
  ProductList list;
  EnumerateProducts(WSC_SECURITY_PROVIDER_ANTISPYWARE, list, L"AntiSpywareProduct");
  return list;
}

ProductList GetProductList(ULONG kind) {
  switch (kind) {
    case WSC_SECURITY_PROVIDER_FIREWALL: return GetFirewallProducts();
    case WSC_SECURITY_PROVIDER_ANTIVIRUS: return GetVavovoravProducts();
    case WSC_SECURITY_PROVIDER_ANTISPYWARE: return GetAntispywareProducts();
    default: throw exceptions::error(E_INVALIDARG, "GetProductList: unknown product kind");
  }
}

std::unique_ptr<ProductRecord> FindActiveVavovoravProduct() {
  const ProductList products = GetVavovoravProducts();
  for (int wanted : {int(on), int(snoozed)}) {
    for (const ProductRecord& product : products) {
      if (product.state == wanted) return std::make_unique<ProductRecord>(product);
    }
  }
  return nullptr;
}

}  // namespace plx::wsc
