// The core's accessibility services over the window's registry of accessible objects: the attribute
// "IAccPtr" holds a key of that registry, never an address. The first request for the client area makes the
// page accessible (its elements get their accessibility behaviours when the root is updated).
#include <vector>

#include "ui/accessibility/pxbehav_iaccessible.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/access_keys.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/window/accessibility/accessible_objects.h"
#include "ui/window/element_event_proc.h"
#include "ui/window/element_lookup.h"
#include "ui/window/pxhtm_base.h"

namespace {

// The answer for the element's registered accessible object; 0 when it names none of this window.
LRESULT ObjectResult(HWND window, HELEMENT element, WPARAM wparam) {
  LPCWSTR key = nullptr;
  if (!element || HTMLayoutGetAttributeByName(element, "IAccPtr", &key) != HL_OK || !key) return 0;
  const std::shared_ptr<PxAccessibleObject> object = PxAccessibleObjects::Find(window, key);
  if (!object || !object->Object()) return 0;
  const LRESULT result = LresultFromObject(IID_IAccessible, wparam, object->Object());
  return result > 0 ? result : 0;
}

// The first request for the client area: the root becomes a panel, gets its access-key hints shown and the
// page is made accessible.
void PrepareRoot(HWND window, HELEMENT root) {
  HTMLayoutSetAttributeByName(root, "role", L"panel");
  PxApp* app = PxApp::Current();
  if (auto* hints = app ? dynamic_cast<accesskeys*>(app->FindBehaviour("accesskeys", root)) : nullptr) {
    // Attached first: its attach at a root clears the switches.
    HTMLayoutAttachEventHandler(root, &PxElementEventProc, hints, hints->subscription());
    hints->active = true;
    hints->visible = true;
  }
  plx::ui::accessibility::MakeAccessible(root);
  HTMLayoutUpdateElement(root, TRUE);
  HTMLayoutUpdateWindow(window);
}

}  // namespace

LRESULT PxHtm_Base::HandleGetObject(HWND window, WPARAM wparam, LPARAM object_id, bool& requested) {
  const LONG id = static_cast<LONG>(object_id);
  if (id == OBJID_CLIENT) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(window, &root);
    if (!root) return 0;
    if (!requested) {
      PrepareRoot(window, root);
      requested = true;
      if (PxApp* app = PxApp::Current()) {
        const DWORD one = 1;
        app->SaveSetting(L"auto_open_scan_results", &one, sizeof(one));
      }
    }
    return ObjectResult(window, root, wparam);
  }
  if (id != 0 && requested) {
    HELEMENT element = nullptr;
    HTMLayoutGetElementByUID(window, static_cast<UINT>(id), &element);
    return ObjectResult(window, element, wparam);
  }
  return 0;
}

void PxHtm_Base::RefreshAccessibleObjects() {
  bool stale = false;
  if (PxHtm_Wnd* owned = GetOwnedWindow()) {
    stale = owned->m_AccessibleObjectRequested;
    owned->m_AccessibleObjectRequested = false;
  } else {
    stale = m_AccessibilityStale;
  }
  if (!stale) return;
  const HWND window = GetHwnd();
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(window, &root);
  std::vector<std::wstring> keys;  // of the root and every element under it (frames included)
  if (root)
    HTMLayoutVisitElements(
        root, nullptr, "IAccPtr", nullptr,
        [](HELEMENT e, LPVOID out) -> BOOL {
          static_cast<std::vector<std::wstring>*>(out)->push_back(plx::ui::window::AttributeText(e, "IAccPtr"));
          return FALSE;
        },
        &keys, 0);
  for (const std::wstring& key : keys)
    if (const std::shared_ptr<PxAccessibleObject> object = PxAccessibleObjects::Find(window, key))
      object->DropCachedChildren();
  m_AccessibilityStale = false;
}
