#include "ui/dialog/boxes/pxhtm_message_box.h"

#include <string>

#include "framework/strings/conversions.h"
#include "framework/strings/wide_text.h"
#include "system/shell/full_screen.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/window/element_lookup.h"

using plx::ui::window::FirstSelected;
using plx::ui::window::UidOf;

namespace {

constexpr UINT kSystemModal = 0x1000;  // MB_SYSTEMMODAL

}  // namespace

const char* const* PxHtm_MessageBox::ButtonsOfType(UINT type) {
  static const char* const kOk[] = {"ok", nullptr};
  static const char* const kOkCancel[] = {"ok", "cancel", nullptr};
  static const char* const kAbortRetryIgnore[] = {"abort", "retry", "ignore", nullptr};
  static const char* const kYesNoCancel[] = {"yes", "no", "cancel", nullptr};
  static const char* const kYesNo[] = {"yes", "no", nullptr};
  static const char* const kRetryCancel[] = {"retry", "cancel", nullptr};
  static const char* const kCancelTryContinue[] = {"cancel", "retry", "continue", nullptr};
  switch (type & 0x0F) {
    case MB_OKCANCEL: return kOkCancel;
    case MB_ABORTRETRYIGNORE: return kAbortRetryIgnore;
    case MB_YESNOCANCEL: return kYesNoCancel;
    case MB_YESNO: return kYesNo;
    case MB_RETRYCANCEL: return kRetryCancel;
    case MB_CANCELTRYCONTINUE: return kCancelTryContinue;
    default: return kOk;
  }
}

namespace {

// The icon of the type's bits 4 to 7, null for none.
const wchar_t* IconName(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONWARNING: return L"warning";
    case MB_ICONERROR: return L"error";
    case MB_ICONINFORMATION: return L"info";
    case MB_ICONQUESTION: return L"question";
    default: return nullptr;
  }
}

void SetHtml(HELEMENT element, const std::wstring& html) {
  const std::string utf8 = plx::strings::to_narrow_utf8(html);
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size()),
                          HL_REPLACE_CONTENT);
}

}  // namespace

PxHtm_MessageBox::PxHtm_MessageBox(std::shared_ptr<PxHostServices> host_services, std::wstring text, UINT type,
                                   UINT default_button, bool countdown_enabled, HWND parent)
    : PxHtm_DlgCountDown(std::move(host_services), default_button, countdown_enabled, kStyleFlags, parent,
                         kCountDownSeconds),
      m_Type(type),
      m_Text(std::move(text)) {}

PxHtm_MessageBox::~PxHtm_MessageBox() = default;

LRESULT PxHtm_MessageBox::OnDocumentComplete(UINT root_uid) {
  const LRESULT result = PxHtm_DlgCountDown::OnDocumentComplete(root_uid);
  HWND window = GetHwnd();
  HELEMENT root = GetElementById(L"0");
  if (!root) return result;
  m_MinimumSizeOption = true;

  for (const char* const* id = ButtonsOfType(m_Type); *id; ++id)
    if (HELEMENT button = GetElementById(*id)) HTMLayoutSetAttributeByName(button, "hidden", nullptr);
  if (const wchar_t* icon = IconName(m_Type))
    if (HELEMENT image = GetElementById("image")) HTMLayoutSetAttributeByName(image, "icon", icon);

  const char* default_id = DefaultButtonId(m_DefaultButton);
  HELEMENT default_button = default_id ? GetElementById(default_id) : nullptr;
  if (!default_button) default_button = FirstSelected(GetElementById("dlg_bottom"), L"button:not(button[hidden])");
  if (default_button) HTMLayoutSetAttributeByName(default_button, "default_button", L"");

  std::wstring text = m_Text;
  std::wstring title = m_Caption;
  if (title.empty()) {
    if (const std::size_t tab = text.find(L'\t'); tab != std::wstring::npos) {
      title = text.substr(0, tab);
      text.erase(0, tab + 1);
    } else {
      wchar_t buffer[512] = {};
      const int length = LoadStringW(BaseResourceModule().Get(), kDefaultTitleId, buffer, 512);
      if (length > 0) title.assign(buffer, static_cast<std::size_t>(length));
    }
  }
  if (HELEMENT title_element = GetElementById("title"))
    HTMLayoutSetElementInnerText16(title_element, title.c_str(), static_cast<UINT>(title.size()));
  SetWindowText(title.c_str());

  plx::strings::ReplaceAllWide(text, L"\n", L"<br>");
  HELEMENT text_element = GetElementById("text");
  SIZE size{};
  if (text_element) {
    SetHtml(text_element, L"<div id=\"text_wrapper\" style=\"white-space:nowrap;\">" + text + L"</div>");
    HTMLayoutUpdateElement(root, TRUE);
    HTMLayoutUpdateWindow(window);
  }
  POINT position{};
  RECT view{};
  HTMLayoutGetScrollInfo(root, &position, &view, &size);
  if (text_element && size.cx > kWrapWidth) {
    if (HELEMENT wrapper = GetElementById("text_wrapper")) HTMLayoutDeleteElement(wrapper);
    SetHtml(text_element, L"<div id=\"text_wrapper\" style=\"width:300px; \">" + text + L"</div>");
    HTMLayoutUpdateElement(root, TRUE);
    HTMLayoutUpdateWindow(window);
    INT min_width = 0, max_width = 0, height = 0;
    HTMLayoutGetElementIntrinsicWidths(root, &min_width, &max_width);
    HTMLayoutGetElementIntrinsicHeight(root, min_width, &height);
    size = SIZE{min_width, height};
  }

  RECT rect{};
  GetWindowRect(&rect);
  MoveWindow(rect.left, rect.top, size.cx, size.cy, FALSE);
  CenterWindow();

  if (!plx::systools::GetUserNotificationState()) {
    SetForegroundWindow();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (m_Type & kSystemModal) SetForegroundWindow();
  }
  NotifyWinEvent(EVENT_OBJECT_FOCUS, window, static_cast<LONG>(UidOf(root)), 0);
  return result;
}
