#include "script/actions/firewall/firewall_actions.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/network/firewall/firewall_rules.h"
#include "platform/base/wide.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "F41A6C93", line); }

void Required(const pugi::xml_node& element, const char* child, const char* message, std::wstring& out) {
  if (!action_xml::ChildText(element, child, out)) throw exceptions::error(-1, message);
}

std::optional<std::wstring> Optional(const pugi::xml_node& element, const char* child) {
  std::wstring text;
  if (!action_xml::ChildText(element, child, text)) return std::nullopt;
  return text;
}

bool Contains(const std::wstring& text, const wchar_t* part) {
  const std::wstring upper_text = platform::upcase(text), upper_part = platform::upcase(part);
  return upper_text.find(upper_part) != std::wstring::npos;
}

void SaveOptional(pugi::xml_node& element, const char* child, const std::optional<std::wstring>& text) {
  if (text) action_xml::AppendChild(element, child, *text);
}

}  // namespace

LONG FirewallProtocol(const std::optional<std::wstring>& text) {
  if (text && platform::iequals(*text, L"tcp")) return NET_FW_IP_PROTOCOL_TCP;
  if (text && platform::iequals(*text, L"udp")) return NET_FW_IP_PROTOCOL_UDP;
  return NET_FW_IP_PROTOCOL_ANY;
}

LONG FirewallDirection(const std::optional<std::wstring>& text) {
  return text && platform::iequals(*text, L"out") ? NET_FW_RULE_DIR_OUT : NET_FW_RULE_DIR_IN;
}

LONG FirewallProfiles(const std::optional<std::wstring>& text) {
  if (!text || platform::iequals(*text, L"all")) return NET_FW_PROFILE2_ALL;
  LONG mask = 0;
  if (Contains(*text, L"domain")) mask |= 1;
  if (Contains(*text, L"private")) mask |= 2;
  if (Contains(*text, L"public")) mask |= 4;
  return mask;
}

void ActionAddWinFwRule::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  Required(element, "rule-executable", "ActionAddWinFwRule: 'rule-executable' subelement is not defined!", mExecutable);
  Required(element, "rule-group", "ActionAddWinFwRule: 'rule-group' subelement is not defined!", mGroup);
  Required(element, "rule-name", "ActionAddWinFwRule: 'rule-name' subelement is not defined!", mName);
  Required(element, "rule-description", "ActionAddWinFwRule: 'rule-description' subelement is not defined!",
           mDescription);
  Required(element, "rule-action", "ActionAddWinFwRule: rule-action' subelement is not defined!", mAction);
  mProtocol = Optional(element, "rule-protocol");
  mDirection = Optional(element, "rule-direction");
  mProfileMask = Optional(element, "rule-profile-mask");
  if (const std::optional<std::wstring> enable = Optional(element, "rule-enable")) mEnable = action_xml::IsTrue(*enable);
}

void ActionAddWinFwRule::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "rule-executable", mExecutable);
  action_xml::AppendChild(element, "rule-group", mGroup);
  action_xml::AppendChild(element, "rule-name", mName);
  action_xml::AppendChild(element, "rule-description", mDescription);
  SaveOptional(element, "rule-protocol", mProtocol);
  SaveOptional(element, "rule-direction", mDirection);
  SaveOptional(element, "rule-profile-mask", mProfileMask);
  if (mEnable) action_xml::AppendChild(element, "rule-enable", *mEnable ? L"true" : L"false");
  action_xml::AppendChild(element, "rule-action", mAction);
  SaveCommon(element);
}

std::int32_t ActionAddWinFwRule::Execute(ActionContext& context) {
  SymHlp& symbols = context.mSymbols;
  FirewallRuleSettings rule;
  rule.application = symbols.ExpandPath(mExecutable);
  rule.group = symbols.ExpandPath(mGroup);
  rule.name = symbols.ExpandPath(mName);
  rule.description = symbols.ExpandPath(mDescription);
  rule.protocol = FirewallProtocol(mProtocol);
  rule.profiles = FirewallProfiles(mProfileMask);
  rule.direction = FirewallDirection(mDirection);
  // A rule whose action is neither is refused: it would otherwise let traffic through that it meant to stop.
  if (platform::iequals(mAction, L"block")) {
    rule.action = NET_FW_ACTION_BLOCK;
  } else if (platform::iequals(mAction, L"allow")) {
    rule.action = NET_FW_ACTION_ALLOW;
  } else {
    log::Error(Site(__LINE__), L"{}: rule '{}' in group '{}' has the unknown action '{}'!", std::wstring(GetName()),
               rule.name, rule.group, mAction);
    return ERROR_INVALID_PARAMETER;
  }
  rule.enabled = mEnable.value_or(true);
  const HRESULT hr = AddOrUpdateFirewallRule(rule);
  if (hr < 0) {
    log::Error(Site(__LINE__), L"{}: rule '{}' in group '{}' was not added ({})", std::wstring(GetName()), rule.name,
               rule.group, GetSystemErrorText(static_cast<std::uint32_t>(hr)));
  } else {
    log::Info(Site(__LINE__), L"{}: rule '{}' in group '{}' was successfully added.", std::wstring(GetName()),
              rule.name, rule.group);
  }
  return hr;
}

bool ActionAddWinFwRule::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionAddWinFwRule*>(other.get());
  return that && that->mGroup == mGroup && that->mName == mName;
}

void ActionDeleteWinFwRule::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  Required(element, "rule-group", "ActionDeleteWinFwRule: 'rule-group' subelement is not defined!", mGroup);
  mName = Optional(element, "rule-name");
}

void ActionDeleteWinFwRule::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "rule-group", mGroup);
  SaveOptional(element, "rule-name", mName);
  SaveCommon(element);
}

std::int32_t ActionDeleteWinFwRule::Execute(ActionContext& context) {
  const std::wstring group = context.mSymbols.ExpandPath(mGroup);
  if (mName && !context.mSymbols.ExpandPath(*mName).empty()) {
    log::Error(Site(__LINE__), L"{}: not implemeted yet with rule-name!", std::wstring(GetName()));
    return 232;  // ERROR_NO_DATA: a single rule cannot be named
  }
  const HRESULT hr = DeleteFirewallRuleGroup(group);
  if (hr < 0) {
    log::Error(Site(__LINE__), L"{}: rule group '{}' was not deleted ({})", std::wstring(GetName()), group,
               GetSystemErrorText(static_cast<std::uint32_t>(hr)));
  } else {
    log::Info(Site(__LINE__), L"{}: rule group '{}' was successfully deleted.", std::wstring(GetName()), group);
  }
  return hr;
}

bool ActionDeleteWinFwRule::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionDeleteWinFwRule*>(other.get());
  return that && that->mGroup == mGroup && that->mName == mName;
}

}  // namespace plx::repository
