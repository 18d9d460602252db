// The window core's creation of hosted windows for the page's `widget` elements of the framework's types.
#include <memory>
#include <string>

#include "ui/hosted/hosted_windows.h"
#include "ui/hosted/pxhtm_child.h"
#include "ui/hosted/pxhtm_dialog_bar.h"
#include "ui/window/pxhtm_base.h"

namespace {

std::wstring AttributeOf(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  HTMLayoutGetAttributeByName(element, name, &value);
  return value ? value : L"";
}

}  // namespace

LRESULT PxHtm_Base::OnCreateControl(HL_CREATE_CONTROL& notification) {
  const std::wstring type = AttributeOf(notification.element, "type");
  if (type == L"PxHtm_Child") {
    auto* child = new PxHtm_Child(HostServices());
    if (!child->CreateHosted(GetHwnd(), plx::ui::hosted::NextHostedControlId())) {
      delete child;
      return 0;
    }
    child->SendMessage(WM_INITIALUPDATE);
    // A missing page leaves the child empty but alive: the engine still places it.
    child->Attach(AttributeOf(notification.element, "html").c_str(), nullptr, false, nullptr);
    notification.created = child->GetSafeHwnd();
    HTMLayoutSetAttributeByName(notification.element, "p", child->HostedKey().c_str());
  } else if (type == L"PxHtm_DialogBar") {
    const auto bar = std::make_unique<PxHtm_DialogBar>();
    bar->m_DialogPageName = L"IDR_HTM_FW_DLG_BAR";
    bar->SetOwnerElement(notification.element);
    bar->m_OwnerCore = this;
    bar->m_Parent = GetHwnd();
  }
  return 0;
}
