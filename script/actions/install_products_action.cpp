#include "script/actions/install_products_action.h"

#include "script/conditions/xml_text.h"

namespace plx::repository {

void ActionInstallProducts::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveCommon(element);
}

bool ActionInstallProducts::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  return dynamic_cast<ActionInstallProducts*>(other.get()) != nullptr;
}

}  // namespace plx::repository
