// The window core's operations of the page attribute language, over the module's application object and
// the dollar resource module's strings.
#include <optional>

#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/window/attributes/app_attribute_services.h"
#include "ui/window/attributes/conditions/conditions.h"
#include "ui/window/attributes/bindings/element_states.h"
#include "ui/window/attributes/localization.h"
#include "ui/window/attributes/bindings/value_bindings.h"
#include "ui/window/pxhtm_base.h"

namespace attributes = plx::ui::attributes;

namespace {

// The element, or the root of the window's document when it is null (null without a document).
HELEMENT ElementOrRoot(HELEMENT element, HWND window) {
  if (element) return element;
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(window, &root);
  return root;
}

}  // namespace

void PxHtm_Base::Localize(HELEMENT element) {
  const HELEMENT root = ElementOrRoot(element, GetHwnd());
  if (!root) return;
  const std::optional<WORD> language =
      SetupHostedFlag.load() ? std::optional<WORD>(UiLanguageId.load()) : std::nullopt;
  attributes::LocalizeUnder(root, DollarResourceModule().Get(), language);
}

void PxHtm_Base::EvaluateConditions(HELEMENT element, bool deep) {
  const HELEMENT root = ElementOrRoot(element, GetHwnd());
  if (!root) return;
  AppAttributeServices services;
  attributes::EvaluateConditionsUnder(root, deep, services);
}

DWORD PxHtm_Base::SaveValues(HELEMENT element, bool flag) {
  const HELEMENT root = ElementOrRoot(element, GetHwnd());
  if (!root) return 0;
  return attributes::SaveBoundValues(root, [this, flag](HELEMENT e) { return SaveValue(e, flag); });
}

DWORD PxHtm_Base::SaveValue(HELEMENT element, bool) {
  return attributes::SaveBoundValue(element, AppAttributeServices().GetConfigProvider(), m_ContextId);
}

DWORD PxHtm_Base::LoadValues(HELEMENT element, bool flag) {
  const HELEMENT root = ElementOrRoot(element, GetHwnd());
  if (!root) return 0;
  return attributes::LoadBoundValues(root, flag, [this](HELEMENT e) { return LoadValue(e); });
}

DWORD PxHtm_Base::LoadValue(HELEMENT element) {
  return attributes::LoadBoundValue(element, AppAttributeServices().GetConfigProvider(), m_ContextId);
}

DWORD PxHtm_Base::SaveElementState(HELEMENT element) {
  AppAttributeServices services;
  attributes::SaveState(element, m_PageName, services);
  return 0;
}

DWORD PxHtm_Base::RestoreElementState(HELEMENT element) {
  AppAttributeServices services;
  attributes::RestoreState(element, m_PageName, services);
  return 0;
}
