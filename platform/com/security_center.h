// Security Center as the machine's profile describes it ("security_center" in machine.json): the product-list
// object of Windows 10 build 16299 and later, WMI's namespaces "root\SecurityCenter2" (Windows Vista and
// later) and "root\SecurityCenter" (older), and the firewall policy object. Every object reads the profile's
// product list afresh: each product has a provider (1 firewall, 4 antivirus, 8 antispyware), a name, an
// instance GUID, a state (0 on, 1 off, 2 snoozed, 3 expired), whether its signatures are up to date and a
// remediation path; WMI derives its properties from them ("productState" carries 0x1000 when the product is on
// and 0x10 when its signatures are out of date), or takes them as a product's "wmi" object gives them.
//
// Thread safety: objects are independent; any thread that initialised COM.
#pragma once

#include "platform/com/com_objects.h"

// --- Security Center product list ----------------------------------------------------------------------------

enum WSC_SECURITY_PROVIDER : ULONG {
  WSC_SECURITY_PROVIDER_FIREWALL = 0x1,
  WSC_SECURITY_PROVIDER_ANTIVIRUS = 0x4,
  WSC_SECURITY_PROVIDER_ANTISPYWARE = 0x8,
};

enum WSC_SECURITY_PRODUCT_STATE : int {
  WSC_SECURITY_PRODUCT_STATE_ON = 0,
  WSC_SECURITY_PRODUCT_STATE_OFF = 1,
  WSC_SECURITY_PRODUCT_STATE_SNOOZED = 2,
  WSC_SECURITY_PRODUCT_STATE_EXPIRED = 3,
};

enum WSC_SECURITY_SIGNATURE_STATUS : int {
  WSC_SECURITY_PRODUCT_OUT_OF_DATE = 0,
  WSC_SECURITY_PRODUCT_UP_TO_DATE = 1,
};

struct IWscProduct : IUnknown {
  virtual HRESULT get_ProductName(BSTR* name) = 0;
  virtual HRESULT get_ProductState(WSC_SECURITY_PRODUCT_STATE* state) = 0;
  virtual HRESULT get_SignatureStatus(WSC_SECURITY_SIGNATURE_STATUS* status) = 0;
  virtual HRESULT get_RemediationPath(BSTR* path) = 0;
  virtual HRESULT get_ProductStateTimestamp(BSTR* timestamp) = 0;
};

struct IWscProduct2 : IWscProduct {
  virtual HRESULT get_ProductGuid(BSTR* guid) = 0;
};

struct IWSCProductList : IUnknown {
  // Once, with one provider.
  virtual HRESULT Initialize(ULONG provider) = 0;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT get_Item(ULONG index, IWscProduct** product) = 0;
};

extern const CLSID CLSID_WSCProductList;
extern const IID IID_IWSCProductList;
extern const IID IID_IWscProduct;
extern const IID IID_IWscProduct2;

// --- WMI --------------------------------------------------------------------------------------------------------

constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100E);
constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010);
constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017);
constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018);
constexpr HRESULT WBEM_E_INVALID_OBJECT_PATH = static_cast<HRESULT>(0x8004103A);
constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
constexpr LONG WBEM_INFINITE = -1;

struct IWbemClassObject : IUnknown {
  // WBEM_E_NOT_FOUND for a property the object does not have; `type` and `flavor` may be null.
  virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, LONG* type, LONG* flavor) = 0;
};

struct IEnumWbemClassObject : IUnknown {
  // WBEM_S_NO_ERROR while objects come back, WBEM_S_FALSE when fewer than asked for (none at the end).
  virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;
};

// Every object has "__Path": \\<computer>\<namespace>:<class>.instanceGuid="<guid>".
struct IWbemServices : IUnknown {
  // Removes the product that the path names for every later reader on the machine (products, WMI and the
  // product list alike; kept in "security_center_removed.json" of the machine root). WBEM_E_NOT_FOUND when
  // no product of the machine has that path, WBEM_E_INVALID_OBJECT_PATH for a path of another form.
  // `call_result` must be null.
  virtual HRESULT DeleteInstance(const BSTR object_path, LONG flags, void* context, void** call_result) = 0;
  virtual HRESULT CreateInstanceEnum(const BSTR class_name, LONG flags, void* context,
                                     IEnumWbemClassObject** enumerator) = 0;
  // Language "WQL" only (WBEM_E_INVALID_QUERY_TYPE otherwise), with the query forms of platform/com/detail/wql.h
  // (WBEM_E_INVALID_QUERY for any other text).
  virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, void* context,
                            IEnumWbemClassObject** enumerator) = 0;
};

struct IWbemLocator : IUnknown {
  // WBEM_E_INVALID_NAMESPACE for a namespace other than the one the machine's Windows version has.
  virtual HRESULT ConnectServer(const BSTR name_space, const BSTR user, const BSTR password, const BSTR locale,
                                LONG security_flags, const BSTR authority, void* context, IWbemServices** services) = 0;
};

extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;

// --- Firewall policy ----------------------------------------------------------------------------------------------

enum NET_FW_PROFILE_TYPE2 : LONG {
  NET_FW_PROFILE2_DOMAIN = 0x1,
  NET_FW_PROFILE2_PRIVATE = 0x2,
  NET_FW_PROFILE2_PUBLIC = 0x4,
};

struct INetFwRules;
struct INetFwPolicy2 : IUnknown {
  virtual HRESULT get_CurrentProfileTypes(LONG* profiles) = 0;
  virtual HRESULT get_FirewallEnabled(NET_FW_PROFILE_TYPE2 profile, VARIANT_BOOL* enabled) = 0;
  // The rule collection (firewall_rules.h).
  virtual HRESULT get_Rules(INetFwRules** rules) = 0;
};

extern const CLSID CLSID_NetFwPolicy2;
extern const IID IID_INetFwPolicy2;
