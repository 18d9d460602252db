// A document that finished loading: its root attributes, the document-ready state, the owned window's size,
// and the dump of the page.
#include <cwchar>
#include <string>

#include "ui/app/px_app.h"
#include "ui/common/window_utils.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/window/notifications/page_notifications.h"
#include "ui/window/element_lookup.h"
#include "ui/window/pxhtm_base.h"

namespace {

// Whole ids are compared, not language families, so an id that is not listed here makes the page
// left-to-right.
bool RightToLeft(unsigned language) {
  return language == 1025 || language == 1037 || language == 1056 || language == 1065;
}

HELEMENT FirstBody(HELEMENT under) { return plx::ui::window::FirstVisited(under, "body", nullptr, nullptr); }

}  // namespace

// Only two steps are written. At 120 DPI the percentage is (12000 + 48) / 96 = 125, which gives
// 100%. At 144 DPI it is (14400 + 48) / 96 = 150, the first value that gives 200%.
void PxHtm_Base::WriteDpiAttributes(HELEMENT element) {
  const unsigned dpi = plx::common_ui::WindowUtils::GetSystemDpi();
  // The DPI as a percentage of 96, rounded as MulDiv rounds.
  const unsigned percent = (dpi * 100 + 48) / 96;
  HTMLayoutSetAttributeByName(element, "dpi", std::to_wstring(dpi).c_str());
  HTMLayoutSetAttributeByName(element, "dpi_step", percent < 150 ? L"100%" : L"200%");
}

// InitDocument runs first, so the ready event reaches the body after Localize, LoadValues and
// EvaluateConditions have been applied. There is no test for a parent element here, so a frame's
// document is prepared as well. A UID that names no element leaves root null and sends nothing.
LRESULT PxHtm_Base::OnDocumentLoaded(UINT root_uid) {
  InitDocument(root_uid);
  HELEMENT root = nullptr;
  HTMLayoutGetElementByUID(GetHwnd(), root_uid, &root);
  if (HELEMENT body = root ? FirstBody(root) : nullptr) {
    BOOL handled = FALSE;
    HTMLayoutSendEvent(body, PX_DOCUMENT_READY_EVENT, body, 0, &handled);
  }
  return 0;
}

LRESULT PxHtm_Base::OnDocumentComplete(UINT root_uid) {
  const HWND hwnd = GetHwnd();
  HELEMENT completed = nullptr;
  HTMLayoutGetElementByUID(hwnd, root_uid, &completed);
  HELEMENT parent = nullptr;
  // Only a root without a parent goes on, because the attributes, the ready flag and the window
  // size below belong to the window's top page.
  if (!completed || HTMLayoutGetParentElement(completed, &parent) != HL_OK || parent) return 0;  // a frame's
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(hwnd, &root);
  if (!root) return 0;
  const unsigned language = UiLanguageId.load();
  PxApp* app = PxApp::Current();
  HTMLayoutSetAttributeByName(root, "dir", RightToLeft(language) ? L"rtl" : L"ltr");
  HTMLayoutSetAttributeByName(root, "lang", std::to_wstring(language).c_str());
  HTMLayoutSetAttributeByName(root, "product", app ? app->GetProductName().c_str() : L"");
  WriteDpiAttributes(root);
  if (app && app->HasLocalizedLogo(0))
    if (HELEMENT body = FirstBody(root)) HTMLayoutSetAttributeByName(body, "localized_logo", L"");
  // The style sheets key on the attributes written above, so the element is updated before the
  // minimum sizes are measured.
  HTMLayoutUpdateElement(root, TRUE);
  // From here on Notify and NotifyPending deliver; until then they return without sending.
  m_DocumentReady = true;
  if (PxHtm_Wnd* owned = GetOwnedWindow()) {
    owned->m_PageComplete = true;
    // The minimum height depends on the width, so the width is measured first and the height is
    // asked for at that width.
    const UINT width = HTMLayoutGetMinWidth(hwnd);
    const UINT height = HTMLayoutGetMinHeight(hwnd, width);
    owned->SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

DWORD PxHtm_Base::InitDocument(UINT root_uid) {
  const HWND hwnd = GetHwnd();
  HELEMENT element = nullptr;
  HTMLayoutGetElementByUID(hwnd, root_uid, &element);
  if (!element) return ERROR_INVALID_HANDLE;
  ReservedElementHook(element);
  Localize(element);
  if (HELEMENT body = FirstBody(element)) WriteDpiAttributes(body);
  // HandleBehaviorEvent evaluates the conditions again whenever a control's value changes, so the
  // loaded values have to be in place before this first evaluation.
  LoadValues(element, false);
  EvaluateConditions(element, false);
  // Refreshed before the create event goes out, so that an accessibility client that reacts to it
  // by asking for objects meets the new document. The event carries the root's UID as its object
  // id.
  RefreshAccessibleObjects();
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(hwnd, &root);
  NotifyWinEvent(EVENT_OBJECT_CREATE, hwnd, static_cast<LONG>(plx::ui::window::UidOf(root)), 0);
  return 0;
}

// Without a root element html stays empty and an empty file is written.
void PxHtm_Base::DumpHtml() {
  const std::wstring folder = L"C:\\html_dump\\";
  CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(GetHwnd(), &root);
  std::string html;
  if (root)
    HTMLayoutGetElementHtmlCB(
        root, TRUE,
        [](const BYTE* bytes, UINT length, LPVOID out) {
          static_cast<std::string*>(out)->assign(reinterpret_cast<const char*>(bytes), length);
        },
        &html);
  // The page name stays one file name inside the folder, whatever a hosted page's markup named.
  std::wstring name = m_PageName;
  for (wchar_t& c : name)
    if (std::wcschr(L"\\/:*?\"<>|", c)) c = L'_';
  // A page named "res:main.htm" is written as "res_main.htm.html", and a later dump of the same
  // page replaces the earlier one.
  const std::wstring path = folder + name + L".html";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
  CloseHandle(file);
}
