// Putting a page into the window: Attach, the page and style-sheet loads, and the engine's notifications.
#include <cstdlib>
#include <string>

#include "framework/strings/wide_text.h"
#include "ui/app/px_app.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/resources_urls/res_loader.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/window/element_event_proc.h"
#include "ui/window/element_lookup.h"
#include "ui/window/notifications/page_notifications.h"
#include "ui/window/pxhtm_base.h"

namespace {

constexpr DWORD kOwnedWindowStyle = WS_CHILD | WS_VISIBLE;
constexpr UINT kOwnedWindowId = 10000;
constexpr wchar_t kPagePrefix[] = L"IDR_HTM_";

// A name given as a string-resource id (below 0x10000, as MAKEINTRESOURCE passes one) is that string's text.
std::wstring NameText(LPCWSTR name, HMODULE module) {
  if (!name) return {};
  const auto value = reinterpret_cast<UINT_PTR>(name);
  // Windows maps nothing below 0x10000, so a smaller value cannot be a string's address and is
  // taken as an id: MAKEINTRESOURCEW(101) gives the text of string 101. A missing string gives an
  // empty name, and a text longer than 511 characters is cut.
  if (value >= 0x10000) return name;
  wchar_t buffer[512] = {};
  const int length = LoadStringW(module, static_cast<UINT>(value), buffer, 512);
  return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace

// Makes the owned window if asked, connects the engine to the window and then loads the page and
// the sheet. A second call keeps the owned window that is already there. The sheet is still tried
// after a failed page, and either failure alone gives ERROR_INVALID_DATA.
DWORD PxHtm_Base::Attach(LPCWSTR page_name, LPCWSTR css_name, bool own_window, HWND parent) {
  if (own_window && !owned_window_) {
    auto* window = new PxHtm_Wnd(this);
    if (window->CreateEx(0, nullptr, nullptr, kOwnedWindowStyle, 0, 0, 1, 1, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kOwnedWindowId)))) {
      // Set before WM_INITIALUPDATE is sent, so a handler of that message already gets the handle
      // from GetHwnd. While CreateEx runs, GetHwnd does not yet know the new window.
      owned_window_ = window;
      window->SendMessage(WM_INITIALUPDATE);
    } else {
      delete window;
    }
  }
  const HWND hwnd = GetHwnd();
  // Remembered for the destructor, which withdraws the two registrations that follow.
  attached_window_ = hwnd;
  // Registered before anything is loaded, because loading raises notifications, such as requests
  // for the page's images and sheets, that NotificationDispatcher has to answer.
  HTMLayoutSetCallback(hwnd, &PxHtm_Base::NotificationDispatcher, this);
  HTMLayoutWindowAttachEventHandler(hwnd, &PxElementEventProc, this, subscription());
  DWORD error = 0;
  if (!m_PreloadedPage.empty()) {
    // The terminator is not counted in the length: 100 bytes without one grow to 101 and are
    // loaded as 100. A second Attach finds the zero in place and adds none.
    if (m_PreloadedPage.back() != 0) m_PreloadedPage.push_back(0);  // terminated once, whatever reloads follow
    LoadHtml(m_PreloadedPage.data(), static_cast<UINT>(m_PreloadedPage.size() - 1));
  } else if (!LoadPage(page_name, BaseResourceModule().Get())) {
    error = ERROR_INVALID_DATA;
  }
  // HTMLayoutSetCSS works on the loaded document, so the sheet comes after the page.
  if (css_name && !LoadCss(css_name, BaseResourceModule().Get())) error = ERROR_INVALID_DATA;
  HTMLayoutSetOption(hwnd, HL_OPTION_SMOOTH_SCROLL, 0);
  HTMLayoutSetOption(hwnd, HL_OPTION_FONT_SMOOTHING, 3);
  return error;
}

// "IDR_HTM_MAIN" is looked up as "res:MAIN", while m_PageName keeps the full name and
// m_ShortPageName becomes "MAIN". A name without the prefix is used unchanged for all three.
bool PxHtm_Base::LoadPage(LPCWSTR name, HMODULE module) {
  const std::wstring given = NameText(name, module);
  std::wstring url = given;
  plx::strings::ReplaceAllWide(url, kPagePrefix, L"res:");
  ResLoader loader(url.c_str(), kResPage);
  // Leaving here keeps the names of the page shown so far. They change only once the new page's
  // bytes are found, and before LoadHtml, so that notifications raised during the load already see
  // the new page name.
  if (!loader.Succeeded()) return false;
  const std::size_t prefix = given.find(kPagePrefix);
  m_ShortPageName = prefix == std::wstring::npos ? given : given.substr(8);
  m_PageName = given;
  return LoadHtml(loader.Bytes(), loader.Size());
}

// Unlike LoadPage's, this name must be a real string and not a numeric id, since it is also
// appended to the base URL, against which the engine resolves relative addresses in the sheet.
// Resource memory lives as long as its module, so nothing is released.
bool PxHtm_Base::LoadCss(LPCWSTR name, HMODULE module) {
  const HRSRC found = name ? FindResourceW(module, name, RT_HTML) : nullptr;
  const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!bytes) return false;
  PxApp* app = PxApp::Current();
  const std::wstring base_url = (app ? app->GetCssFolder() : std::wstring()) + L"\\" + name;
  return HTMLayoutSetCSS(GetHwnd(), bytes, SizeofResource(module, found), base_url.c_str(), L"screen") != FALSE;
}

LRESULT CALLBACK PxHtm_Base::NotificationDispatcher(UINT, WPARAM, LPARAM lparam, LPVOID param) {
  auto* core = static_cast<PxHtm_Base*>(param);
  auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
  if (!core || !header) return 0;
  // Every notification structure begins with this header, so the code decides which cast is valid.
  // Codes without a case return 0, which leaves the engine to its default handling.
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
    // Gives the child window the id its markup asks for, so that Windows calls by control id can
    // find it. "105" sets 105, while "abc", where no digit was read, and "0" leave the id as it
    // was.
    if (end != id && value != 0) SetWindowLongW(notification.created, GWL_ID, value);
  }
  return 0;
}

LRESULT PxHtm_Base::OnDestroyControl(HL_DESTROY_CONTROL& notification) {
  m_MoveListener = nullptr;
  // A window that MFC has a permanent object for is destroyed through that object, so that a
  // DestroyWindow override runs; any other window is destroyed by its handle.
  if (CWnd* window = CWnd::FromHandlePermanent(notification.window)) window->DestroyWindow();
  else if (notification.window) DestroyWindow(notification.window);
  // With the handle cleared, the engine does not try to destroy the window a second time.
  notification.window = nullptr;  // destroyed here
  return 0;
}

LRESULT PxHtm_Base::OnLoadData(HL_LOAD_DATA& notification) {
  std::wstring url;
  // The hook can redirect the request to another address; without it the requested URI is used,
  // and a null URI becomes an empty one.
  if (!ResolveDataRequest(notification, url)) url = notification.uri ? notification.uri : L"";
  ResLoader loader(url.c_str(), notification.kind);
  if (!loader.Succeeded()) return 0;  // the engine loads what the resources do not hold in its own way
  // The data is handed over under the URI the engine asked for, even when it was read from the
  // hook's address, because the engine matches it to the waiting request by that URI. A result of
  // 1 tells the engine to discard the request.
  return HTMLayoutDataReady(GetHwnd(), notification.uri, loader.Bytes(), loader.Size()) ? 0 : 1;
}

LRESULT PxHtm_Base::OnDataLoaded(HL_DATA_LOADED& notification) {
  // All three signs are needed: a 404 answer that brings an error page has a size, so it does not
  // count as failed.
  const bool failed = notification.status != 200 && !notification.data && notification.size == 0;
  if (!failed || !notification.uri) return 0;
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(GetHwnd(), &root);
  // The frame waiting for this content learns that nothing comes, so that its page code can react.
  if (HELEMENT frame = plx::ui::window::FirstSelected(root, (L"frame[src=\"" + std::wstring(notification.uri) + L"\"]").c_str())) {
    BOOL handled = FALSE;
    // This is the event OnDocumentLoaded sends to a body, here sent to the frame element itself.
    HTMLayoutSendEvent(frame, PX_DOCUMENT_READY_EVENT, frame, 0, &handled);
  }
  return 0;
}

LRESULT PxHtm_Base::OnAttachBehavior(HL_ATTACH_BEHAVIOR& notification) {
  PxApp* app = PxApp::Current();
  htmlayout::event_handler* behaviour =
      app && notification.behavior_name ? app->FindBehaviour(notification.behavior_name, notification.element)
                                        : nullptr;
  // With no handler found the notification stays as it came, which leaves the name to the engine's
  // own behaviours.
  if (behaviour) {
    notification.element_proc = &PxElementEventProc;
    // The engine passes the tag back to PxElementEventProc with each event, which is how one
    // procedure serves many handlers. The handler must therefore outlive its attachment to the
    // element, and its subscription limits which event groups it is sent.
    notification.element_tag = behaviour;
    notification.element_event_groups = behaviour->subscription();
  }
  return 0;
}
