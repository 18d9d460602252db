// The firewall's rules: INetFwRules (from INetFwPolicy2::get_Rules) and INetFwRule (NetFwRule creatable), kept
// in the registry where Windows keeps them (the FirewallPolicy\FirewallRules key of the SharedAccess service's
// Parameters), one REG_SZ value per rule named by its id, in the text form of
// docs/formats/firewall-rules.md. A rule taken from the collection is live: each put rewrites its value; a
// created one is stored by Add. Texts holding "|" are refused (E_INVALIDARG): the form has no escape.
//
// Thread safety: objects may be used from any thread; each call reads or writes the registry afresh.
#pragma once

#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/base/types.h"

enum NET_FW_IP_PROTOCOL : LONG { NET_FW_IP_PROTOCOL_TCP = 6, NET_FW_IP_PROTOCOL_UDP = 17, NET_FW_IP_PROTOCOL_ANY = 256 };
enum NET_FW_RULE_DIRECTION : LONG { NET_FW_RULE_DIR_IN = 1, NET_FW_RULE_DIR_OUT = 2 };
enum NET_FW_ACTION : LONG { NET_FW_ACTION_BLOCK = 0, NET_FW_ACTION_ALLOW = 1 };
constexpr LONG NET_FW_PROFILE2_ALL = 0x7FFFFFFF;

struct INetFwRule : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Description(BSTR* text) = 0;
  virtual HRESULT put_Description(BSTR text) = 0;
  virtual HRESULT get_ApplicationName(BSTR* path) = 0;
  virtual HRESULT put_ApplicationName(BSTR path) = 0;
  virtual HRESULT get_Protocol(LONG* protocol) = 0;
  virtual HRESULT put_Protocol(LONG protocol) = 0;
  virtual HRESULT get_Direction(NET_FW_RULE_DIRECTION* direction) = 0;
  virtual HRESULT put_Direction(NET_FW_RULE_DIRECTION direction) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_Grouping(BSTR* group) = 0;
  virtual HRESULT put_Grouping(BSTR group) = 0;
  virtual HRESULT get_Profiles(LONG* profiles) = 0;
  virtual HRESULT put_Profiles(LONG profiles) = 0;
  virtual HRESULT get_Action(NET_FW_ACTION* action) = 0;
  virtual HRESULT put_Action(NET_FW_ACTION action) = 0;

 protected:
  ~INetFwRule() = default;
};

struct INetFwRules : IDispatch {
  virtual HRESULT get_Count(LONG* count) = 0;
  // Stores a created rule under a new id.
  virtual HRESULT Add(INetFwRule* rule) = 0;
  // Removes the first stored rule of the name (without regard to case); S_OK when there is none.
  virtual HRESULT Remove(BSTR name) = 0;
  // The first rule of the name; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is none.
  virtual HRESULT Item(BSTR name, INetFwRule** rule) = 0;
  // An IEnumVARIANT over the rules stored when it is made, each a VT_DISPATCH INetFwRule.
  virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

 protected:
  ~INetFwRules() = default;
};

extern const CLSID CLSID_NetFwRule;
extern const IID IID_INetFwRule;
extern const IID IID_INetFwRules;

namespace plx::platform {

struct firewall_rule {
  std::wstring name, description, application, grouping;
  LONG protocol = NET_FW_IP_PROTOCOL_ANY;
  LONG direction = NET_FW_RULE_DIR_IN;
  LONG profiles = NET_FW_PROFILE2_ALL;
  LONG action = NET_FW_ACTION_ALLOW;
  bool enabled = false;
};

// The stored text of a rule, and back; nothing for a text that is not a well-formed rule.
std::wstring encode_firewall_rule(const firewall_rule& rule);
std::optional<firewall_rule> decode_firewall_rule(const std::wstring& text);

namespace detail {
HRESULT create_firewall_rules(INetFwRules** rules);
HRESULT create_firewall_rule_object(const CLSID& clsid, const IID& iid, void** object);
}  // namespace detail

}  // namespace plx::platform
