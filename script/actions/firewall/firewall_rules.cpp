// The firewall operations of the rule actions over the firewall's COM objects.
#include <random>
#include <vector>

#include "framework/wrappers/com_ptr.h"
#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/network/firewall/firewall_rules.h"
#include "platform/com/security_center.h"
#include "platform/base/wide.h"
#include "script/actions/firewall/firewall_actions.h"

namespace plx::repository {

namespace {

using wrappers::bstr;
using wrappers::com_ptr;

// COM for the call and the policy's rule collection.
class Firewall {
 public:
  Firewall() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialized_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
      result_ = hr;
      return;
    }
    com_ptr<INetFwPolicy2> policy;
    result_ = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2, policy.out_void());
    if (SUCCEEDED(result_)) result_ = policy->get_Rules(rules_.out());
  }
  ~Firewall() {
    rules_.reset();
    if (initialized_) CoUninitialize();
  }
  HRESULT result() const { return result_; }
  INetFwRules* rules() { return rules_.get(); }

  // The rules stored now, each a live object.
  std::vector<com_ptr<INetFwRule>> List() {
    std::vector<com_ptr<INetFwRule>> out;
    com_ptr<IUnknown> unknown;
    com_ptr<IEnumVARIANT> items;
    if (FAILED(rules_->get__NewEnum(unknown.out())) ||
        FAILED(unknown->QueryInterface(IID_IEnumVARIANT, items.out_void()))) {
      return out;
    }
    VARIANT item;
    while (items->Next(1, &item, nullptr) == S_OK) {
      com_ptr<INetFwRule> rule;
      if (item.vt == VT_DISPATCH && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(IID_INetFwRule, rule.out_void()))) {
        out.push_back(std::move(rule));
      }
      VariantClear(&item);
    }
    return out;
  }

  // Removes this very rule: the collection removes by name, so the rule first takes a name nobody has.
  HRESULT RemoveOne(INetFwRule* rule) {
    std::random_device random;
    const std::wstring unique = L"plx-removing-" + std::to_wstring(random()) + std::to_wstring(random());
    const bstr name(unique.c_str());
    HRESULT hr = rule->put_Name(name.get());
    if (SUCCEEDED(hr)) hr = rules_->Remove(name.get());
    return hr;
  }

 private:
  bool initialized_ = false;
  HRESULT result_ = S_OK;
  com_ptr<INetFwRules> rules_;
};

std::wstring Text(HRESULT (INetFwRule::*get)(BSTR*), INetFwRule* rule, HRESULT& hr) {
  bstr value;
  hr = (rule->*get)(value.out());
  return SUCCEEDED(hr) && value.get() ? value.text() : std::wstring();
}

// A rule of the group (exactly) and, when a name is given, of that name (without regard to case).
bool Matches(INetFwRule* rule, const std::wstring* name, const std::wstring& group) {
  HRESULT a = S_OK, b = S_OK;
  const std::wstring n = Text(&INetFwRule::get_Name, rule, a);
  const std::wstring g = Text(&INetFwRule::get_Grouping, rule, b);
  return SUCCEEDED(a) && SUCCEEDED(b) && g == group && (!name || platform::iequals(n, *name));
}

void UpdateText(INetFwRule* rule, HRESULT (INetFwRule::*get)(BSTR*), HRESULT (INetFwRule::*put)(BSTR),
                const std::wstring& wanted) {
  HRESULT hr = S_OK;
  const std::wstring current = Text(get, rule, hr);
  if (FAILED(hr) || current != wanted) (rule->*put)(bstr(wanted.c_str()).get());
}

template <class T>
void UpdateValue(INetFwRule* rule, HRESULT (INetFwRule::*get)(T*), HRESULT (INetFwRule::*put)(T), T wanted) {
  T current{};
  if (FAILED((rule->*get)(&current)) || current != wanted) (rule->*put)(wanted);
}

// Every property, in the order the rule is described; an update writes only what differs.
void Apply(INetFwRule* rule, const FirewallRuleSettings& s, bool update) {
  const auto text = [&](auto get, auto put, const std::wstring& v) {
    if (update) {
      UpdateText(rule, get, put, v);
    } else {
      (rule->*put)(bstr(v.c_str()).get());
    }
  };
  const auto value = [&](auto get, auto put, auto v) {
    if (update) {
      UpdateValue(rule, get, put, v);
    } else {
      (rule->*put)(v);
    }
  };
  text(&INetFwRule::get_Name, &INetFwRule::put_Name, s.name);
  text(&INetFwRule::get_Description, &INetFwRule::put_Description, s.description);
  text(&INetFwRule::get_Grouping, &INetFwRule::put_Grouping, s.group);
  text(&INetFwRule::get_ApplicationName, &INetFwRule::put_ApplicationName, s.application);
  value(&INetFwRule::get_Protocol, &INetFwRule::put_Protocol, s.protocol);
  value(&INetFwRule::get_Direction, &INetFwRule::put_Direction, NET_FW_RULE_DIRECTION(s.direction));
  value(&INetFwRule::get_Profiles, &INetFwRule::put_Profiles, s.profiles);
  value(&INetFwRule::get_Action, &INetFwRule::put_Action, NET_FW_ACTION(s.action));
  value(&INetFwRule::get_Enabled, &INetFwRule::put_Enabled, VARIANT_BOOL(s.enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

}  // namespace

HRESULT AddOrUpdateFirewallRule(const FirewallRuleSettings& settings) {
  Firewall firewall;
  if (FAILED(firewall.result())) return firewall.result();
  std::vector<com_ptr<INetFwRule>> same;
  for (com_ptr<INetFwRule>& rule : firewall.List()) {
    if (Matches(rule.get(), &settings.name, settings.group)) same.push_back(std::move(rule));
  }
  // One rule of the name is left in the group.
  for (std::size_t i = 1; i < same.size(); ++i) firewall.RemoveOne(same[i].get());
  if (!same.empty()) {
    Apply(same[0].get(), settings, true);
    return S_OK;
  }
  com_ptr<INetFwRule> made;
  HRESULT hr = CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule, made.out_void());
  if (FAILED(hr)) return hr;
  Apply(made.get(), settings, false);
  return firewall.rules()->Add(made.get());
}

HRESULT DeleteFirewallRuleGroup(const std::wstring& group) {
  Firewall firewall;
  if (FAILED(firewall.result())) return firewall.result();
  for (;;) {
    bool removed = false;
    for (const com_ptr<INetFwRule>& rule : firewall.List()) {
      if (!Matches(rule.get(), nullptr, group)) continue;
      const HRESULT hr = firewall.RemoveOne(rule.get());
      if (FAILED(hr)) return hr;
      removed = true;
      break;  // a new enumeration after each removal
    }
    if (!removed) return S_OK;
  }
}

}  // namespace plx::repository
