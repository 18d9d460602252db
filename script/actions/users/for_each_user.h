// "for-each-user": one wrapped action, read from the same element, run once for every user profile of the
// machine (hives of users who are not logged on loaded for the run and unloaded after it), with the user's
// folders, name, SID and local groups published as symbols and an optional user condition choosing the
// users. A wrapped "delete-path" deletes with the user's SID.
//
// Threading: one thread (see action.h); the action changes the context's symbols while it runs.
#pragma once

#include <memory>
#include <string>

#include "script/actions/action.h"
#include "script/conditions/logical_conditions.h"

namespace plx::repository {

class ActionForEachUser : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"for-each-user"; }
  // An unknown, missing or self-naming "action" is logged and leaves the wrapped action empty.
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 2 without a wrapped action; else 0 or the last non-zero result of the wrapped action, or the code of a
  // framework exception that ended the loop.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mActionName;
  std::shared_ptr<IAction> mAction;
  std::shared_ptr<ConditionAnd> mUserCondition;
};

}  // namespace plx::repository
