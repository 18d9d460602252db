// Putting a page into the window: Attach, the page and style-sheet loads, and the engine's notifications.
#include <cstdlib>
#include <string>

#include "ui/hosted/pxhtm_wnd.h"
#include "ui/window/element_event_proc.h"
#include "ui/window/notifications/page_notifications.h"
#include "ui/window/pxhtm_base.h"

namespace {

constexpr DWORD kOwnedWindowStyle = WS_CHILD | WS_VISIBLE;
constexpr UINT kOwnedWindowId = 10000;

}  // namespace

DWORD PxHtm_Base::Attach(LPCWSTR page_name, LPCWSTR css_name, bool own_window, HWND parent) {
  if (own_window && !owned_window_) {
    auto* window = new PxHtm_Wnd(this);
    if (window->CreateEx(0, nullptr, nullptr, kOwnedWindowStyle, 0, 0, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kOwnedWindowId)))) {
      owned_window_ = window;
      window->SendMessage(WM_INITIALUPDATE);
    } else {
      delete window;
    }
  }
  const HWND hwnd = GetHwnd();
  HTMLayoutSetCallback(hwnd, &PxHtm_Base::NotificationDispatcher, this);
  HTMLayoutWindowAttachEventHandler(hwnd, &PxElementEventProc, this, subscription());
  DWORD error = 0;
  if (!m_PreloadedPage.empty()) {
    m_PreloadedPage.push_back(0);
    LoadHtml(m_PreloadedPage.data(), static_cast<UINT>(m_PreloadedPage.size()));
  } else if (!LoadPage(page_name, nullptr)) {
    error = ERROR_INVALID_DATA;
  }
  if (css_name && !LoadCss(css_name, nullptr)) error = ERROR_INVALID_DATA;
  HTMLayoutSetOption(hwnd, HL_OPTION_SMOOTH_SCROLL, 0);
  HTMLayoutSetOption(hwnd, HL_OPTION_FONT_SMOOTHING, 3);
  return error;
}

bool PxHtm_Base::LoadPage(LPCWSTR, HMODULE) { return false; }

bool PxHtm_Base::LoadCss(LPCWSTR, HMODULE) { return false; }

LRESULT CALLBACK PxHtm_Base::NotificationDispatcher(UINT, WPARAM, LPARAM lparam, LPVOID param) {
  auto* core = static_cast<PxHtm_Base*>(param);
  auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
  if (!core || !header) return 0;
  switch (header->code) {
    case HLN_CREATE_CONTROL: return core->OnCreateControl(*reinterpret_cast<HL_CREATE_CONTROL*>(header));
    case HLN_LOAD_DATA: return core->OnLoadData(*reinterpret_cast<HL_LOAD_DATA*>(header));
    case HLN_CONTROL_CREATED: return core->OnControlCreated(*reinterpret_cast<HL_CREATE_CONTROL*>(header));
    case HLN_DATA_LOADED: return core->OnDataLoaded(*reinterpret_cast<HL_DATA_LOADED*>(header));
    case HLN_DOCUMENT_COMPLETE: return core->OnDocumentComplete(static_cast<UINT>(header->id));
    case HLN_DESTROY_CONTROL: return core->OnDestroyControl(*reinterpret_cast<HL_DESTROY_CONTROL*>(header));
    case HLN_ATTACH_BEHAVIOR: return core->OnAttachBehavior(*reinterpret_cast<HL_ATTACH_BEHAVIOR*>(header));
    case HLN_DOCUMENT_LOADED: return core->OnDocumentLoaded(static_cast<UINT>(header->id));
    default: return 0;
  }
}

LRESULT PxHtm_Base::OnControlCreated(HL_CREATE_CONTROL& notification) {
  LPCWSTR id = nullptr;
  HTMLayoutGetAttributeByName(notification.element, "controlId", &id);
  if (id && notification.created) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(id, &end, 10);
    if (end != id && value != 0) SetWindowLongW(notification.created, GWL_ID, value);
  }
  return 0;
}

LRESULT PxHtm_Base::OnDestroyControl(HL_DESTROY_CONTROL& notification) {
  m_MoveListener = nullptr;
  if (CWnd* window = CWnd::FromHandlePermanent(notification.window)) window->DestroyWindow();
  else if (notification.window) DestroyWindow(notification.window);
  notification.window = nullptr;  // destroyed here
  return 0;
}

LRESULT PxHtm_Base::OnLoadData(HL_LOAD_DATA&) { return 0; }

LRESULT PxHtm_Base::OnDataLoaded(HL_DATA_LOADED&) { return 0; }

LRESULT PxHtm_Base::OnAttachBehavior(HL_ATTACH_BEHAVIOR&) { return 0; }
