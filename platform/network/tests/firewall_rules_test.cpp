// The firewall's rules: added, found, changed in place and removed through the collection, stored one value
// per rule in the text form, and that form read back or refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/network/firewall/firewall_rules.h"
#include "platform/registry/registry.h"
#include "platform/com/security_center.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/registry_values.h"

namespace {

using plx::platform::decode_firewall_rule;
using plx::platform::encode_firewall_rule;
using plx::platform::firewall_rule;

constexpr const wchar_t* kRules =
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";

std::size_t StoredCount() { return plx::testing::string_values(HKEY_LOCAL_MACHINE, kRules).size(); }

class FirewallRules : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    INetFwPolicy2* policy = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                               reinterpret_cast<void**>(&policy)),
              S_OK);
    ASSERT_EQ(policy->get_Rules(&rules), S_OK);
    policy->Release();
  }
  void TearDown() override {
    if (rules) rules->Release();
    CoUninitialize();
    machine_test::TearDown();
  }
  void Add(const wchar_t* name, const wchar_t* group) {
    INetFwRule* rule = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                               reinterpret_cast<void**>(&rule)),
              S_OK);
    BSTR n = SysAllocString(name), g = SysAllocString(group);
    rule->put_Name(n);
    rule->put_Grouping(g);
    rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP);
    rule->put_Enabled(VARIANT_TRUE);
    ASSERT_EQ(rules->Add(rule), S_OK);
    EXPECT_EQ(rules->Add(rule), E_INVALIDARG) << "a rule is stored once";
    SysFreeString(n);
    SysFreeString(g);
    rule->Release();
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> out;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(rules->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* items = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
    unknown->Release();
    VARIANT v;
    while (items->Next(1, &v, nullptr) == S_OK) {
      INetFwRule* rule = nullptr;
      EXPECT_EQ(v.pdispVal->QueryInterface(IID_INetFwRule, reinterpret_cast<void**>(&rule)), S_OK);
      BSTR name = nullptr;
      rule->get_Name(&name);
      out.emplace_back(name);
      SysFreeString(name);
      rule->Release();
      VariantClear(&v);
    }
    items->Release();
    return out;
  }
  INetFwRules* rules = nullptr;
};

TEST_F(FirewallRules, AddFindChangeAndRemoveByName) {
  Add(L"Dorad", L"Dorad group");
  Add(L"dorad", L"Other group");
  LONG count = 0;
  ASSERT_EQ(rules->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(StoredCount(), 2u);

  BSTR name = SysAllocString(L"DORAD");
  INetFwRule* found = nullptr;
  ASSERT_EQ(rules->Item(name, &found), S_OK);
  BSTR text = nullptr;
  found->get_Grouping(&text);
  EXPECT_STREQ(text, L"Dorad group") << "the first stored of the name";
  SysFreeString(text);
  // A rule from the collection writes itself through.
  ASSERT_EQ(found->put_Direction(NET_FW_RULE_DIR_OUT), S_OK);
  EXPECT_EQ(found->put_Direction(NET_FW_RULE_DIRECTION(3)), E_INVALIDARG);
  BSTR bar = SysAllocString(L"a|b");
  EXPECT_EQ(found->put_Description(bar), E_INVALIDARG) << "the stored form has no escape";
  SysFreeString(bar);
  found->Release();
  ASSERT_EQ(rules->Item(name, &found), S_OK);
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
  found->get_Direction(&direction);
  EXPECT_EQ(direction, NET_FW_RULE_DIR_OUT);
  found->Release();

  ASSERT_EQ(rules->Remove(name), S_OK);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"dorad"}) << "one rule of the name goes";
  ASSERT_EQ(rules->Remove(name), S_OK);
  ASSERT_EQ(rules->Remove(name), S_OK) << "none left is no failure";
  EXPECT_EQ(rules->Item(name, &found), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Names().empty());
  SysFreeString(name);
}

TEST(FirewallRuleText, RoundTripsAndRefusesMalformedText) {
  firewall_rule all;
  all.name = L"A";
  all.enabled = true;
  firewall_rule some;
  some.name = L"B \U0001F600";
  some.description = L"d";
  some.application = L"C:\\Program Files\\Dorad\\x.exe";
  some.grouping = L"G";
  some.protocol = 17;
  some.direction = NET_FW_RULE_DIR_OUT;
  some.profiles = 5;
  some.action = NET_FW_ACTION_BLOCK;
  firewall_rule none = all;
  none.profiles = 0;
  EXPECT_EQ(encode_firewall_rule(all), L"v2.10|Action=Allow|Active=TRUE|Dir=In|Name=A|");
  EXPECT_EQ(encode_firewall_rule(some),
            L"v2.10|Action=Block|Active=FALSE|Dir=Out|Protocol=17|Profile=Domain|Profile=Public|"
            L"App=C:\\Program Files\\Dorad\\x.exe|Name=B \U0001F600|Desc=d|EmbedCtxt=G|");
  for (const firewall_rule& r : {all, some, none}) {
    const auto back = decode_firewall_rule(encode_firewall_rule(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(encode_firewall_rule(*back), encode_firewall_rule(r));
    EXPECT_EQ(back->profiles, r.profiles);
  }
  for (const wchar_t* bad : {L"", L"v1.0|Action=Allow|Name=A|", L"v2.10|Name=A|", L"v2.10|Action=Maybe|Name=A|",
                             L"v2.10|Action=Allow|Protocol=999|Name=A|", L"v2.10|Action=Allow|Protocol=-1|Name=A|",
                             L"v2.10|Action=Allow|Profile=Home|Name=A|", L"v2.10|Action=Allow|junk|Name=A|",
                             L"v2.10|Action=Allow|"}) {
    EXPECT_FALSE(decode_firewall_rule(bad)) << std::wstring(bad).size();
  }
}

}  // namespace

namespace {

// The name of the next rule of the enumeration, empty at its end.
std::wstring NextName(IEnumVARIANT* items) {
  VARIANT v;
  VariantInit(&v);
  if (items->Next(1, &v, nullptr) != S_OK) return {};
  INetFwRule* rule = nullptr;
  EXPECT_EQ(v.pdispVal->QueryInterface(IID_INetFwRule, reinterpret_cast<void**>(&rule)), S_OK);
  BSTR name = nullptr;
  rule->get_Name(&name);
  std::wstring out = name ? name : L"";
  SysFreeString(name);
  rule->Release();
  VariantClear(&v);
  return out;
}

TEST_F(FirewallRules, TheEnumerationSkipsResetsAndClonesAtItsPlace) {
  for (const wchar_t* name : {L"first", L"second", L"third"}) Add(name, L"group");
  const std::vector<std::wstring> order = Names();
  ASSERT_EQ(order.size(), 3u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(rules->get__NewEnum(&unknown), S_OK);
  IEnumVARIANT* items = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  unknown->Release();
  EXPECT_EQ(items->Skip(1), S_OK);
  IEnumVARIANT* copy = nullptr;
  ASSERT_EQ(items->Clone(&copy), S_OK);
  EXPECT_EQ(NextName(copy), order[1]);
  EXPECT_EQ(NextName(items), order[1]) << "the clone moves on its own";
  EXPECT_EQ(items->Skip(5), S_FALSE);
  EXPECT_EQ(NextName(items), L"");
  EXPECT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(NextName(items), order[0]);
  EXPECT_EQ(NextName(copy), order[2]);
  EXPECT_EQ(items->Clone(nullptr), E_POINTER);
  copy->Release();
  items->Release();
}

}  // namespace
