// What a dialog keeps through the application's setting hooks: its window rectangle (read back when it is
// sized) and the remembered states of its "[REG]" elements (saved as the window goes, added back when the
// page's main document is initialised).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/px_app.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/window/attributes/app_attribute_services.h"
#include "ui/window/attributes/bindings/element_states.h"
#include "ui/window/attributes/element_queries.h"

namespace attributes = plx::ui::attributes;

namespace {

// The elements under `root` with a non-empty "REG" value.
std::vector<htmlayout::dom_element> RegElements(HELEMENT root) {
  std::vector<htmlayout::dom_element> found = attributes::CollectMatching(root, L"[REG]", false);
  std::erase_if(found, [](const htmlayout::dom_element& e) { return e.attribute("REG").empty(); });
  return found;
}

}  // namespace

void PxHtm_Dialog::SaveWindowRect() {
  PxApp* app = PxApp::Current();
  if (!app || !m_hWnd || ::IsIconic(m_hWnd)) return;
  RECT rect{};
  ::GetWindowRect(m_hWnd, &rect);
  // Four 32-bit signed values whatever the width of LONG.
  const std::int32_t saved[4] = {static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
                                 static_cast<std::int32_t>(rect.right), static_cast<std::int32_t>(rect.bottom)};
  app->SaveSetting((L"rect_v8_" + ShortPageName()).c_str(), saved, sizeof saved);
}

// The keys begin with the short page name (the window core's own state operations use the whole name).
void PxHtm_Dialog::SaveElementStates() {
  AppAttributeServices services;
  for (const htmlayout::dom_element& element : RegElements(GetElementById("0")))
    attributes::SaveState(element.get(), ShortPageName(), services);
}

void PxHtm_Dialog::RestoreElementStates() {
  AppAttributeServices services;
  for (const htmlayout::dom_element& element : RegElements(GetElementById("0"))) {
    const std::optional<std::wstring> key = attributes::StateKey(element.get(), ShortPageName());
    std::uint32_t bits = 0;
    if (!key || services.LoadSetting(*key, &bits, sizeof bits) != 0) continue;
    // Added to what the page set (none removed); a store outside the page gives back only remembered bits.
    HTMLayoutSetElementState(element.get(), bits & attributes::kRememberedStates, 0, TRUE);
  }
}

DWORD PxHtm_Dialog::InitDocument(UINT root_uid) {
  const DWORD result = PxHtm_Base::InitDocument(root_uid);
  if (IsMainDocument(root_uid)) RestoreElementStates();
  return result;
}
