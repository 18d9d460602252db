#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "script/actions/registry/registry_actions.h"
#include "script/actions/registry/registry_mapping.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "E27A5D08", line); }

void LoadKeyChildren(pugi::xml_node element, std::wstring& root, std::wstring& key, std::wstring* name) {
  action_xml::ChildText(element, "root-key", root);
  action_xml::ChildText(element, "key", key);
  if (name) action_xml::ChildText(element, "name", *name);
}

void SaveKeyChildren(pugi::xml_node element, const std::wstring& root, const std::wstring& key,
                     const std::wstring* name, const std::wstring& wow) {
  action_xml::AppendChild(element, "root-key", root);
  action_xml::AppendChild(element, "key", key);
  if (name) action_xml::AppendChild(element, "name", *name);
  if (!wow.empty()) action_xml::AppendChild(element, "wow-target", wow);
}

// The outcome of a registry call: 0, or its error logged at warning (missing) or error level.
std::int32_t Outcome(DWORD code, const std::wstring& success, const std::wstring& failure) {
  if (code == 0) {
    log::Info(Site(__LINE__), std::wstring_view(success));
    return 0;
  }
  const std::wstring line = failure + L" " + std::to_wstring(code) + L".";
  if (code == ERROR_FILE_NOT_FOUND) {
    log::Warning(Site(__LINE__), std::wstring_view(line));
  } else {
    log::Error(Site(__LINE__), std::wstring_view(line));
  }
  return static_cast<std::int32_t>(code);
}

}  // namespace

void ActionDeleteRegistryValue::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  LoadKeyChildren(element, mRootKey, mKey, &mName);
  action_xml::ChildText(element, "wow-target", mWowTarget);
}

void ActionDeleteRegistryValue::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveKeyChildren(element, mRootKey, mKey, &mName, mWowTarget);
  SaveCommon(element);
}

std::int32_t ActionDeleteRegistryValue::Execute(ActionContext& context) {
  try {
    const HKEY root = RootMapping(mRootKey);
    const REGSAM view = TargetView(mWowTarget);
    const std::wstring key = context.mSymbols.ExpandPath(mKey);
    const std::wstring name = context.mSymbols.ExpandPath(mName);
    if (mStartType == StartType::PostUpdate) {
      AddToPostUpdateList(context);
      return 0;
    }
    const DWORD code = registry::delete_value(root, key.c_str(), name.c_str(), view) ? 0 : GetLastError();
    return Outcome(code,
                   fmt::format(L"{}: registry value '{}' in key '{}\\{}' was successfully deleted.",
                               std::wstring(GetName()), name, mRootKey, key),
                   fmt::format(L"{}: registry value '{}' in key '{}\\{}' was not deleted with code",
                               std::wstring(GetName()), name, mRootKey, key));
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
    return e.code();
  }
}

bool ActionDeleteRegistryValue::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionDeleteRegistryValue*>(other.get());
  return that && that->mRootKey == mRootKey && platform::iequals(that->mKey, mKey) &&
         platform::iequals(that->mName, mName) && platform::iequals(that->mWowTarget, mWowTarget);
}

void ActionDeleteRegistryKey::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  LoadKeyChildren(element, mRootKey, mKey, nullptr);
  action_xml::ChildText(element, "wow-target", mWowTarget);
}

void ActionDeleteRegistryKey::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveKeyChildren(element, mRootKey, mKey, nullptr, mWowTarget);
  SaveCommon(element);
}

std::int32_t ActionDeleteRegistryKey::Execute(ActionContext& context) {
  try {
    const HKEY root = RootMapping(mRootKey);
    const REGSAM view = TargetView(mWowTarget);
    const std::wstring key = context.mSymbols.ExpandPath(mKey);
    if (mStartType == StartType::PostUpdate) {
      AddToPostUpdateList(context);
      return 0;
    }
    const DWORD code = registry::delete_key_tree(root, key.c_str(), view) ? 0 : GetLastError();
    return Outcome(code,
                   fmt::format(L"{}: registry key '{}\\{}' was successfully deleted.", std::wstring(GetName()),
                               mRootKey, key),
                   fmt::format(L"{}: registry key '{}\\{}' was not deleted with code", std::wstring(GetName()),
                               mRootKey, key));
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
    return e.code();
  }
}

bool ActionDeleteRegistryKey::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionDeleteRegistryKey*>(other.get());
  return that && that->mRootKey == mRootKey && platform::iequals(that->mKey, mKey) &&
         platform::iequals(that->mWowTarget, mWowTarget);
}

}  // namespace plx::repository
