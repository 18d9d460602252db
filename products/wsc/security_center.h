// The security products Windows Security Center knows: antivirus, antispyware and firewall products with their
// names, instance GUIDs, states and signature status, read through Security Center's product list on Windows 10
// build 16299 and later and through WMI elsewhere (the antispyware list of Windows 10 from build 14393 on too),
// with the Windows Firewall itself added on Windows Vista and 7; and the antivirus that is active.
//
// Every call asks Windows again. COM must be initialised on the calling thread. Failing calls throw
// exceptions::error with their HRESULT and the call's text; properties of an unexpected type throw
// exceptions::fatal.
//
// Thread safety: each call uses its own objects; any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/security_center.h"

namespace plx::wsc {

enum ProductState : int {
  on = 0,
  off = 1,
  snoozed = 2,
  expired = 3,
};

struct ProductRecord {
  std::wstring name;
  std::wstring instance_guid;  // braces included; empty when the source has none
  int state = off;
  std::wstring remediation_path;  // only from the product list
  int signature_status = 0;       // 1 up to date, 0 out of date

  static ProductRecord FromWscProduct(IWscProduct* product);
  static ProductRecord FromWmiObject(IWbemClassObject* object, ULONG provider);
};

using ProductList = std::vector<ProductRecord>;

// Holds the services of Security Center's WMI namespace until the enumeration has been created.
class WmiConnection {
 public:
  WmiConnection();
  ~WmiConnection();
  WmiConnection(const WmiConnection&) = delete;
  WmiConnection& operator=(const WmiConnection&) = delete;
  IWbemServices* services() const { return services_; }

 private:
  IWbemServices* services_ = nullptr;
};

// Appends the products of a provider (1, 4 or 8) with the WMI class name of that provider.
void EnumerateProducts(ULONG provider, ProductList& list, const wchar_t* wmi_class);

ProductList GetFirewallProducts();
ProductList GetVavovoravProducts();
ProductList GetAntispywareProducts();
// The products of one kind: WSC_SECURITY_PROVIDER_FIREWALL, _ANTIVIRUS or _ANTISPYWARE (exceptions::error
// E_INVALIDARG for another).
ProductList GetProductList(ULONG kind);

// The first antivirus that is on, else the first that is snoozed, else none.
std::unique_ptr<ProductRecord> FindActiveVavovoravProduct();

}  // namespace plx::wsc
