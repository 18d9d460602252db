#include "script/actions/users/for_each_user.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/actions/actions_factory.h"
#include "script/actions/files/file_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "script/symbols/user_symbols.h"
#include "system/processes/security/sid.h"
#include "system/processes/security/user_profiles.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "6F2B09D4", line); }

constexpr UserSymbolOptions kOptions{true, true};

}  // namespace

void ActionForEachUser::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  mActionName = strings::to_wide_utf8(element.attribute("action").value());
  if (pugi::xml_node users = element.child("user-condition")) {
    // Saving writes the conditions inside one and-list; that list is read as the condition itself, so that a
    // saved script reads back as it was and not one level deeper each time. A hand-written list of
    // conditions directly inside the element is read as their and-list.
    const pugi::xml_node first = users.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (xml::CountElements(users) == 1 && xml::Name(first) == ConditionAnd::kName) users = first;
    mUserCondition = std::make_shared<ConditionAnd>();
    mUserCondition->Load(users, context);
  }
  if (mActionName == GetName()) {
    // The wrapped action would read this element again and wrap itself without end.
    log::Warning(Site(__LINE__), L"{}: an action cannot wrap itself!", std::wstring(GetName()));
    return;
  }
  try {
    mAction = CreateAction(context, mActionName.c_str());
    mAction->Load(element, context);
  } catch (const exceptions::detail::base& e) {
    log::Warning(Site(__LINE__), "{}", e.what());
  }
}

void ActionForEachUser::Save(pugi::xml_node element) {
  if (mAction) mAction->Save(element);
  element.append_attribute("action").set_value(strings::to_narrow_utf8(mActionName).c_str());
  xml::SetName(element, GetName());
  if (mUserCondition) mUserCondition->Save(element.append_child("user-condition").append_child(pugi::node_element));
}

std::int32_t ActionForEachUser::Execute(ActionContext& context) {
  if (!mAction) {
    log::Error(Site(__LINE__), L"{}: original action '{}' was not loaded yet!", std::wstring(GetName()), mActionName);
    return 2;
  }
  std::int32_t result = 0;
  try {
    // The hives this listing loads are unloaded when it goes, after the last user.
    const std::vector<systools::UserProfile> users = systools::EnumerateUserSids(true, true);
    auto* delete_path = dynamic_cast<ActionDeletePath*>(mAction.get());
    for (const systools::UserProfile& user : users) {
      SetUserSymbols(context.mSymbols, user, kOptions);
      if (mUserCondition && !mUserCondition->Evaluate(context)) continue;
      if (delete_path) delete_path->SetUserSid(systools::Sid::FromString(user.sid));
      const std::int32_t r = mAction->Execute(context);
      if (r != 0) result = r;
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), "{}: Unable to enum users' profiles, code {}", "for-each-user", e.code());
    return e.code();
  }
  ClearUserSymbols(context.mSymbols, kOptions);
  return result;
}

std::wstring ActionForEachUser::GetDescription(ActionContext& context) {
  if (!mAction) {
    log::Warning(Site(__LINE__), L"{}: original action '{}' was not loaded yet!", std::wstring(GetName()), mActionName);
    return {};
  }
  return mAction->GetDescription(context);
}

bool ActionForEachUser::IsEqual(std::shared_ptr<IAction> other, ActionContext& context) {
  const auto* that = dynamic_cast<ActionForEachUser*>(other.get());
  return that && mAction && that->mAction && mAction->IsEqual(that->mAction, context);
}

}  // namespace plx::repository
