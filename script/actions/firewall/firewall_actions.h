// The firewall rule actions: "add-win-fw-rule" creates a rule of a group or brings the group's rule of that
// name up to date (leaving one), "delete-win-fw-rule" removes every rule of a group. Both touch only rules of
// their own group: a rule of the same name in another group stays as it is.
//
// Threading: one thread (see action.h); each call initialises COM on it for itself.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"
#include "script/actions/action.h"

namespace plx::repository {

class ActionAddWinFwRule : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"add-win-fw-rule"; }
  // Raises plx::exceptions::error for a missing required child.
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, 87 for a rule-action other than "allow" and "block", else the firewall's HRESULT.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mExecutable;
  std::wstring mGroup;
  std::wstring mName;
  std::wstring mDescription;
  std::wstring mAction;
  std::optional<std::wstring> mProtocol;
  std::optional<std::wstring> mDirection;
  std::optional<std::wstring> mProfileMask;
  std::optional<bool> mEnable;
};

class ActionDeleteWinFwRule : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"delete-win-fw-rule"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0, 232 when a rule name is given, else the firewall's HRESULT.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mGroup;
  std::optional<std::wstring> mName;
};

// The firewall's values of the texts (see the Windows constants).
LONG FirewallProtocol(const std::optional<std::wstring>& text);
LONG FirewallDirection(const std::optional<std::wstring>& text);
LONG FirewallProfiles(const std::optional<std::wstring>& text);

struct FirewallRuleSettings {
  LONG protocol, profiles;
  std::wstring name, description, group, application;
  LONG direction, action;
  bool enabled;
};
HRESULT AddOrUpdateFirewallRule(const FirewallRuleSettings& rule);
HRESULT DeleteFirewallRuleGroup(const std::wstring& group);

}  // namespace plx::repository
