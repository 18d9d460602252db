// The firewall's rule collection and rule objects over the registry's FirewallRules key.
#include "platform/network/firewall/firewall_rules.h"

#include <algorithm>
#include <random>
#include <vector>

#include "platform/com/detail/com_counted.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

const CLSID CLSID_NetFwRule = {0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};
const IID IID_INetFwRule = {0xAF230D27, 0xBABA, 0x4E42, {0xAC, 0xED, 0xF5, 0x24, 0xF2, 0x2C, 0xFC, 0xE2}};
const IID IID_INetFwRules = {0x9C4C6277, 0x5027, 0x441E, {0xAF, 0xAE, 0xCA, 0x1F, 0x54, 0x2D, 0xA0, 0x09}};

namespace plx::platform {

namespace {

constexpr const wchar_t* k_rules_key =
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";

const struct {
  LONG bit;
  const wchar_t* name;
} k_profiles[] = {{1, L"Domain"}, {2, L"Private"}, {4, L"Public"}};

struct stored_rule {
  std::wstring id;
  firewall_rule rule;
};

std::vector<stored_rule> read_rules() {
  std::vector<stored_rule> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_rules_key, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256, type = 0, bytes = 0;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    chars = 256;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) continue;
    if (std::optional<firewall_rule> rule = decode_firewall_rule(text.data())) out.push_back({name, *rule});
  }
  RegCloseKey(key);
  return out;
}

HRESULT write_rule(const std::wstring& id, const firewall_rule& rule) {
  const std::wstring text = encode_firewall_rule(rule);
  const LSTATUS status = RegSetKeyValueW(HKEY_LOCAL_MACHINE, k_rules_key, id.c_str(), REG_SZ, text.c_str(),
                                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

std::wstring new_id() {
  std::random_device random;
  std::wstring id = L"{";
  static const wchar_t hex[] = L"0123456789ABCDEF";
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back(L'-');
    id.push_back(hex[random() & 15]);
  }
  return id + L"}";
}

bool plain(const wchar_t* text) { return !text || std::wstring_view(text).find(L'|') == std::wstring_view::npos; }

class rule_object final : public detail::counted<INetFwRule> {
 public:
  rule_object() = default;
  rule_object(std::wstring id, firewall_rule rule) : id_(std::move(id)), rule_(std::move(rule)) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_INetFwRule});
  }
  HRESULT get_Name(BSTR* v) override { return detail::copy_text(rule_.name, v); }
  HRESULT put_Name(BSTR v) override { return set_text(rule_.name, v); }
  HRESULT get_Description(BSTR* v) override { return detail::copy_text(rule_.description, v); }
  HRESULT put_Description(BSTR v) override { return set_text(rule_.description, v); }
  HRESULT get_ApplicationName(BSTR* v) override { return detail::copy_text(rule_.application, v); }
  HRESULT put_ApplicationName(BSTR v) override { return set_text(rule_.application, v); }
  HRESULT get_Grouping(BSTR* v) override { return detail::copy_text(rule_.grouping, v); }
  HRESULT put_Grouping(BSTR v) override { return set_text(rule_.grouping, v); }
  HRESULT get_Protocol(LONG* v) override { return get(rule_.protocol, v); }
  HRESULT put_Protocol(LONG v) override {
    if (v < 0 || v > 256) return E_INVALIDARG;
    return set(rule_.protocol, v);
  }
  HRESULT get_Direction(NET_FW_RULE_DIRECTION* v) override {
    if (!v) return E_POINTER;
    *v = NET_FW_RULE_DIRECTION(rule_.direction);
    return S_OK;
  }
  HRESULT put_Direction(NET_FW_RULE_DIRECTION v) override {
    if (v != NET_FW_RULE_DIR_IN && v != NET_FW_RULE_DIR_OUT) return E_INVALIDARG;
    return set(rule_.direction, v);
  }
  HRESULT get_Profiles(LONG* v) override { return get(rule_.profiles, v); }
  HRESULT put_Profiles(LONG v) override { return set(rule_.profiles, v); }
  HRESULT get_Action(NET_FW_ACTION* v) override {
    if (!v) return E_POINTER;
    *v = NET_FW_ACTION(rule_.action);
    return S_OK;
  }
  HRESULT put_Action(NET_FW_ACTION v) override {
    if (v != NET_FW_ACTION_BLOCK && v != NET_FW_ACTION_ALLOW) return E_INVALIDARG;
    return set(rule_.action, v);
  }
  HRESULT get_Enabled(VARIANT_BOOL* v) override {
    if (!v) return E_POINTER;
    *v = rule_.enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Enabled(VARIANT_BOOL v) override {
    rule_.enabled = v != VARIANT_FALSE;
    return store();
  }

  const firewall_rule& rule() const { return rule_; }
  bool stored() const { return !id_.empty(); }
  HRESULT add() {
    id_ = new_id();
    return store();
  }

 private:
  static HRESULT get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT set(LONG& field, LONG value) {
    field = value;
    return store();
  }
  HRESULT set_text(std::wstring& field, BSTR value) {
    if (!plain(value)) return E_INVALIDARG;
    field = value ? value : L"";
    return store();
  }
  // A live rule writes itself through.
  HRESULT store() { return id_.empty() ? S_OK : write_rule(id_, rule_); }

  std::wstring id_;
  firewall_rule rule_;
};

class rule_enumerator final : public detail::counted<IEnumVARIANT> {
 public:
  explicit rule_enumerator(std::vector<stored_rule> rules, std::size_t next = 0)
      : rules_(std::move(rules)), next_(next) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IEnumVARIANT});
  }
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < rules_.size(); ++n, ++next_) {
      VariantInit(&items[n]);
      items[n].vt = VT_DISPATCH;
      items[n].pdispVal = new rule_object(rules_[next_].id, rules_[next_].rule);
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const std::size_t left = rules_.size() - next_;
    next_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumVARIANT** copy) override {
    if (!copy) return E_POINTER;
    *copy = new rule_enumerator(rules_, next_);
    return S_OK;
  }

 private:
  std::vector<stored_rule> rules_;
  std::size_t next_ = 0;
};

class rules_object final : public detail::counted<INetFwRules> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_INetFwRules});
  }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(read_rules().size());
    return S_OK;
  }
  HRESULT Add(INetFwRule* rule) override {
    auto* ours = dynamic_cast<rule_object*>(rule);
    if (!ours || ours->stored()) return E_INVALIDARG;
    return ours->add();
  }
  HRESULT Remove(BSTR name) override {
    for (const stored_rule& r : read_rules()) {
      if (!iequals(r.rule.name, name ? name : L"")) continue;
      HKEY key = nullptr;
      LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, k_rules_key, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
      if (status == ERROR_SUCCESS) {
        status = RegDeleteValueW(key, r.id.c_str());
        RegCloseKey(key);
      }
      return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
    }
    return S_OK;
  }
  HRESULT Item(BSTR name, INetFwRule** rule) override {
    if (!rule) return E_POINTER;
    *rule = nullptr;
    for (stored_rule& r : read_rules()) {
      if (!iequals(r.rule.name, name ? name : L"")) continue;
      *rule = new rule_object(r.id, r.rule);
      return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  HRESULT get__NewEnum(IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = new rule_enumerator(read_rules());
    return S_OK;
  }
};

std::vector<std::wstring> split_fields(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  for (std::size_t bar; (bar = text.find(L'|', start)) != std::wstring::npos; start = bar + 1) {
    out.push_back(text.substr(start, bar - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace

std::wstring encode_firewall_rule(const firewall_rule& rule) {
  std::wstring text = L"v2.10|Action=";
  text += rule.action == NET_FW_ACTION_BLOCK ? L"Block" : L"Allow";
  text += rule.enabled ? L"|Active=TRUE" : L"|Active=FALSE";
  text += rule.direction == NET_FW_RULE_DIR_OUT ? L"|Dir=Out" : L"|Dir=In";
  if (rule.protocol != NET_FW_IP_PROTOCOL_ANY) text += L"|Protocol=" + std::to_wstring(rule.protocol);
  if (rule.profiles == 0) {
    text += L"|Profile=None";
  } else if ((rule.profiles & ~7) == 0) {
    for (const auto& p : k_profiles) {
      if (rule.profiles & p.bit) text += std::wstring(L"|Profile=") + p.name;
    }
  }
  if (!rule.application.empty()) text += L"|App=" + rule.application;
  text += L"|Name=" + rule.name;
  if (!rule.description.empty()) text += L"|Desc=" + rule.description;
  if (!rule.grouping.empty()) text += L"|EmbedCtxt=" + rule.grouping;
  return text + L"|";
}

std::optional<firewall_rule> decode_firewall_rule(const std::wstring& text) {
  const std::vector<std::wstring> fields = split_fields(text);
  if (fields.empty() || fields[0].rfind(L"v2.", 0) != 0) return std::nullopt;
  firewall_rule rule;
  bool named = false, acted = false;
  LONG profiles = 0;
  bool any_profile = false;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::size_t eq = fields[i].find(L'=');
    if (eq == std::wstring::npos) return std::nullopt;
    const std::wstring key = fields[i].substr(0, eq), value = fields[i].substr(eq + 1);
    if (key == L"Action") {
      if (value != L"Allow" && value != L"Block") return std::nullopt;
      rule.action = value == L"Block" ? NET_FW_ACTION_BLOCK : NET_FW_ACTION_ALLOW;
      acted = true;
    } else if (key == L"Active") {
      if (value != L"TRUE" && value != L"FALSE") return std::nullopt;
      rule.enabled = value == L"TRUE";
    } else if (key == L"Dir") {
      if (value != L"In" && value != L"Out") return std::nullopt;
      rule.direction = value == L"Out" ? NET_FW_RULE_DIR_OUT : NET_FW_RULE_DIR_IN;
    } else if (key == L"Protocol") {
      if (value.empty() || value.size() > 3 || value.find_first_not_of(L"0123456789") != std::wstring::npos) {
        return std::nullopt;
      }
      rule.protocol = std::stol(value);
      if (rule.protocol > 255) return std::nullopt;
    } else if (key == L"Profile") {
      any_profile = true;
      bool known = value == L"None";
      for (const auto& p : k_profiles) {
        if (value == p.name) {
          profiles |= p.bit;
          known = true;
        }
      }
      if (!known) return std::nullopt;
    } else if (key == L"App") {
      rule.application = value;
    } else if (key == L"Name") {
      rule.name = value;
      named = true;
    } else if (key == L"Desc") {
      rule.description = value;
    } else if (key == L"EmbedCtxt") {
      rule.grouping = value;
    }
  }
  if (!named || !acted) return std::nullopt;
  rule.profiles = any_profile ? profiles : NET_FW_PROFILE2_ALL;
  return rule;
}

namespace detail {

HRESULT create_firewall_rules(INetFwRules** rules) {
  if (!rules) return E_POINTER;
  *rules = new rules_object;
  return S_OK;
}

HRESULT create_firewall_rule_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!(clsid == CLSID_NetFwRule)) return REGDB_E_CLASSNOTREG;
  auto* made = new rule_object;
  const HRESULT hr = made->QueryInterface(iid, object);
  made->Release();
  return hr;
}

}  // namespace detail

}  // namespace plx::platform
