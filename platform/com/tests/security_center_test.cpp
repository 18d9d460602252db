// Security Center's objects over the profile: the product list by provider, WMI's properties in each
// namespace with a product's own overrides, the firewall policy, and what COM refuses.
#include "platform/com/security_center.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/com.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wmi_objects.h"

namespace {

Json::Value products_profile() {
  Json::Value sc;
  Json::Value av;
  av["provider"] = 4;
  av["name"] = "Vavovorav One";
  av["guid"] = "{11111111-2222-3333-4444-555555555555}";
  av["state"] = 0;
  av["signature_up_to_date"] = false;
  av["remediation_path"] = "C:\\One\\fix.exe";
  Json::Value spy;
  spy["provider"] = 8;
  spy["name"] = "Spy Guard";
  spy["guid"] = "{AAAAAAAA-2222-3333-4444-555555555555}";
  spy["state"] = 1;
  spy["wmi"]["instanceGuid"] = 42;
  sc["products"].append(av);
  sc["products"].append(spy);
  sc["firewall"]["current_profiles"] = 6;
  sc["firewall"]["enabled_profiles"] = 4;
  return sc;
}

class SecurityCenter : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    auto p = plx::testing::windows_version(major, minor, build);
    p.document["security_center"] = products_profile();
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    machine_test::TearDown();
  }
  template <class I>
  I* make(const CLSID& clsid, const IID& iid) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
    return static_cast<I*>(object);
  }
  static std::wstring take(BSTR text) {
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
  }

  DWORD major = 10, minor = 0, build = 19045;
};

TEST_F(SecurityCenter, TheProductListGivesTheProvidersProducts) {
  auto* list = make<IWSCProductList>(CLSID_WSCProductList, IID_IWSCProductList);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Initialize(WSC_SECURITY_PROVIDER_ANTIVIRUS), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  IWscProduct* product = nullptr;
  ASSERT_EQ(list->get_Item(0, &product), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(product->get_ProductName(&text), S_OK);
  EXPECT_EQ(take(text), L"Vavovorav One");
  WSC_SECURITY_SIGNATURE_STATUS status{};
  ASSERT_EQ(product->get_SignatureStatus(&status), S_OK);
  EXPECT_EQ(status, WSC_SECURITY_PRODUCT_OUT_OF_DATE);
  IWscProduct2* second = nullptr;
  ASSERT_EQ(product->QueryInterface(IID_IWscProduct2, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(second->get_ProductGuid(&text), S_OK);
  EXPECT_EQ(take(text), L"{11111111-2222-3333-4444-555555555555}");
  second->Release();
  product->Release();
  EXPECT_EQ(list->get_Item(1, &product), E_INVALIDARG);
  list->Release();
}

TEST_F(SecurityCenter, WmiShowsTheStateInProductStateAndTakesOverrides) {
  auto* locator = make<IWbemLocator>(CLSID_WbemLocator, IID_IWbemLocator);
  ASSERT_TRUE(locator);
  BSTR old_space = SysAllocString(L"root\\SecurityCenter");
  IWbemServices* services = nullptr;
  EXPECT_EQ(locator->ConnectServer(old_space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
            WBEM_E_INVALID_NAMESPACE);
  SysFreeString(old_space);
  BSTR name_space = SysAllocString(L"root\\SecurityCenter2");
  ASSERT_EQ(locator->ConnectServer(name_space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
  SysFreeString(name_space);
  const auto first_object = [&](const wchar_t* class_name) {
    BSTR name = SysAllocString(class_name);
    IEnumWbemClassObject* enumerator = nullptr;
    EXPECT_EQ(services->CreateInstanceEnum(name, WBEM_FLAG_FORWARD_ONLY, nullptr, &enumerator), S_OK);
    SysFreeString(name);
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, &object, &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, &object, &returned), WBEM_S_FALSE);  // the end, nothing more
    EXPECT_EQ(returned, 0u);
    enumerator->Release();
    return object;
  };
  IWbemClassObject* av = first_object(L"VavoVoravProduct");
  VARIANT value;
  ASSERT_EQ(av->Get(L"productState", 0, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 0x41010);  // antivirus provider, on, signatures out of date
  ASSERT_EQ(av->Get(L"displayName", 0, &value, nullptr, nullptr), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(value.bstrVal), L"Vavovorav One");
  VariantClear(&value);
  EXPECT_EQ(av->Get(L"enabled", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
  av->Release();
  IWbemClassObject* spy = first_object(L"AntiSpywareProduct");
  ASSERT_EQ(spy->Get(L"instanceGuid", 0, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.vt, VT_I4);  // the product's own override
  spy->Release();
  BSTR unknown = SysAllocString(L"NoSuchProduct");
  IEnumWbemClassObject* none = nullptr;
  EXPECT_EQ(services->CreateInstanceEnum(unknown, 0, nullptr, &none), WBEM_E_INVALID_CLASS);
  SysFreeString(unknown);
  services->Release();
  locator->Release();
}

TEST_F(SecurityCenter, TheFirewallPolicyFollowsTheProfile) {
  auto* policy = make<INetFwPolicy2>(CLSID_NetFwPolicy2, IID_INetFwPolicy2);
  ASSERT_TRUE(policy);
  LONG profiles = 0;
  ASSERT_EQ(policy->get_CurrentProfileTypes(&profiles), S_OK);
  EXPECT_EQ(profiles, 6);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_PRIVATE, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ASSERT_EQ(policy->get_FirewallEnabled(NET_FW_PROFILE2_PUBLIC, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  policy->Release();
}

TEST_F(SecurityCenter, WithoutComOrForAnotherInterfaceNothingIsMade) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

class OlderSecurityCenter : public SecurityCenter {
 protected:
  OlderSecurityCenter() {
    major = 5;
    minor = 1;
    build = 2600;
  }
};

TEST_F(OlderSecurityCenter, WmiOfTheOldNamespaceAndNoProductList) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_WSCProductList, nullptr, CLSCTX_INPROC_SERVER, IID_IWSCProductList, &object),
            REGDB_E_CLASSNOTREG);
  auto* locator = make<IWbemLocator>(CLSID_WbemLocator, IID_IWbemLocator);
  BSTR name_space = SysAllocString(L"root\\SecurityCenter");
  IWbemServices* services = nullptr;
  ASSERT_EQ(locator->ConnectServer(name_space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
  SysFreeString(name_space);
  BSTR name = SysAllocString(L"VavoVoravProduct");
  IEnumWbemClassObject* enumerator = nullptr;
  ASSERT_EQ(services->CreateInstanceEnum(name, WBEM_FLAG_FORWARD_ONLY, nullptr, &enumerator), S_OK);
  SysFreeString(name);
  IWbemClassObject* av = nullptr;
  ULONG returned = 0;
  ASSERT_EQ(enumerator->Next(WBEM_INFINITE, 1, &av, &returned), WBEM_S_NO_ERROR);
  VARIANT value;
  ASSERT_EQ(av->Get(L"onAccessScanningEnabled", 0, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(av->Get(L"productUptoDate", 0, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  EXPECT_EQ(av->Get(L"productState", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
  av->Release();
  enumerator->Release();
  services->Release();
  locator->Release();
}

}  // namespace

// Two antivirus products, so that a query or a removal that takes too much shows.
class SecurityCenterQueries : public SecurityCenter {
 protected:
  plx::platform::machine_profile profile() const override {
    auto p = SecurityCenter::profile();
    Json::Value two;
    two["provider"] = 4;
    two["name"] = "Vavovorav Two";
    two["guid"] = "{22222222-2222-3333-4444-555555555555}";
    two["state"] = 0;
    p.document["security_center"]["products"].append(two);
    return p;
  }
  void SetUp() override {
    SecurityCenter::SetUp();
    locator = make<IWbemLocator>(CLSID_WbemLocator, IID_IWbemLocator);
    ASSERT_TRUE(locator);
    BSTR name_space = SysAllocString(L"\\\\.\\ROOT\\SecurityCenter2");
    ASSERT_EQ(locator->ConnectServer(name_space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
    SysFreeString(name_space);
  }
  void TearDown() override {
    if (services) services->Release();
    if (locator) locator->Release();
    SecurityCenter::TearDown();
  }
  // The display names a query gives, or its failure.
  HRESULT Query(const wchar_t* language, const wchar_t* text, std::vector<std::wstring>& names) {
    BSTR l = SysAllocString(language), q = SysAllocString(text);
    IEnumWbemClassObject* found = nullptr;
    const HRESULT result = services->ExecQuery(l, q, WBEM_FLAG_FORWARD_ONLY, nullptr, &found);
    SysFreeString(l);
    SysFreeString(q);
    if (result != S_OK) return result;
    names = plx::testing::take_wmi_texts(found, L"displayName");
    return S_OK;
  }
  std::vector<std::wstring> Names(const wchar_t* text) {
    std::vector<std::wstring> names;
    EXPECT_EQ(Query(L"WQL", text, names), S_OK) << text;
    return names;
  }
  HRESULT Delete(const std::wstring& path) {
    BSTR p = SysAllocString(path.c_str());
    const HRESULT result = services->DeleteInstance(p, 0, nullptr, nullptr);
    SysFreeString(p);
    return result;
  }

  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
};

TEST_F(SecurityCenterQueries, AQuerySelectsByItsConditionsIgnoringCase) {
  using names = std::vector<std::wstring>;
  EXPECT_EQ(Names(L"SELECT * from VavovoravProduct WHERE instanceGuid='{22222222-2222-3333-4444-555555555555}'"),
            names{L"Vavovorav Two"});
  EXPECT_EQ(Names(L"select * FROM vavovoravproduct where INSTANCEGUID=\"{11111111-2222-3333-4444-555555555555}\""),
            names{L"Vavovorav One"});
  EXPECT_EQ(Names(L"SELECT * from VavovoravProduct WHERE instanceGuid='x' OR '1'='1'"),
            (names{L"Vavovorav One", L"Vavovorav Two"}));
  EXPECT_EQ(Names(L"SELECT * from VavovoravProduct WHERE displayName='Vavovorav Two' AND productState='266240'"),
            names{L"Vavovorav Two"});
  EXPECT_EQ(Names(L"SELECT * from VavovoravProduct WHERE noSuchProperty='x'"), names{});
  EXPECT_EQ(Names(L"SELECT * from FirewallProduct"), names{});
  std::vector<std::wstring> none;
  EXPECT_EQ(Query(L"CQL", L"SELECT * from VavovoravProduct", none), WBEM_E_INVALID_QUERY_TYPE);
  for (const wchar_t* bad : {L"SELECT displayName from VavovoravProduct", L"SELECT * from VavovoravProduct WHERE",
                             L"SELECT * from VavovoravProduct WHERE instanceGuid='open", L"DELETE * from x"}) {
    EXPECT_EQ(Query(L"WQL", bad, none), WBEM_E_INVALID_QUERY) << bad;
  }
  EXPECT_EQ(Query(L"WQL", L"SELECT * from NoSuchProduct", none), WBEM_E_INVALID_CLASS);
}

TEST_F(SecurityCenterQueries, ADeletedInstanceIsGoneForEveryLaterReader) {
  const std::wstring path =
      L"\\\\DORAD-PC\\root\\SecurityCenter2:VavoVoravProduct.instanceGuid=\"{11111111-2222-3333-4444-555555555555}\"";
  BSTR query = SysAllocString(L"SELECT * from VavovoravProduct WHERE instanceGuid='{11111111-2222-3333-4444-555555555555}'");
  BSTR wql = SysAllocString(L"WQL");
  IEnumWbemClassObject* found = nullptr;
  ASSERT_EQ(services->ExecQuery(wql, query, 0, nullptr, &found), S_OK);
  SysFreeString(query);
  SysFreeString(wql);
  IWbemClassObject* object = nullptr;
  ULONG returned = 0;
  ASSERT_EQ(found->Next(0, 1, &object, &returned), WBEM_S_NO_ERROR);
  VARIANT shown;
  ASSERT_EQ(object->Get(L"__Path", 0, &shown, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::wstring(shown.bstrVal), path);
  VariantClear(&shown);
  object->Release();
  found->Release();

  EXPECT_EQ(Delete(L"VavoVoravProduct.instanceGuid"), WBEM_E_INVALID_OBJECT_PATH);
  EXPECT_EQ(Delete(L"\\\\OTHER-PC\\root\\SecurityCenter2:VavoVoravProduct.instanceGuid=\"{1}\""),
            WBEM_E_INVALID_OBJECT_PATH);
  EXPECT_EQ(Delete(L"VavoVoravProduct.instanceGuid=\"{99999999-2222-3333-4444-555555555555}\""), WBEM_E_NOT_FOUND);
  EXPECT_EQ(Delete(L"FirewallProduct.instanceGuid=\"{11111111-2222-3333-4444-555555555555}\""), WBEM_E_NOT_FOUND);
  ASSERT_EQ(Delete(path), S_OK);
  EXPECT_EQ(Delete(path), WBEM_E_NOT_FOUND);

  EXPECT_EQ(Names(L"SELECT * from VavovoravProduct"), std::vector<std::wstring>{L"Vavovorav Two"});
  auto* list = make<IWSCProductList>(CLSID_WSCProductList, IID_IWSCProductList);
  ASSERT_EQ(list->Initialize(WSC_SECURITY_PROVIDER_ANTIVIRUS), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  list->Release();
  // The spyware product of the same machine stays.
  EXPECT_EQ(Names(L"SELECT * from AntiSpywareProduct"), std::vector<std::wstring>{L"Spy Guard"});
}
