// "install-3rd-products": the partner products the user accepted are installed by the setup program, so
// the action has no children of its own and does nothing outside the engine, whose subclass asks the setup
// program to install them.
//
// Threading: one thread (see action.h).
#pragma once

#include "script/actions/action.h"

namespace plx::repository {

class ActionInstallProducts : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"install-3rd-products"; }
  void Load(pugi::xml_node element, ActionContext& context) override { LoadCommon(element, context); }
  void Save(pugi::xml_node element) override;
  std::int32_t Execute(ActionContext&) override { return 0; }
  // Any two are equal.
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;
};

}  // namespace plx::repository
