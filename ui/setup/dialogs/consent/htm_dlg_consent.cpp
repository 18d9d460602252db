#include "ui/setup/dialogs/consent/htm_dlg_consent.h"

#include <string>
#include <utility>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/common/window_utils.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/setup_dialog_window.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kCancelTextId = 10002;
constexpr UINT kOkTextId = 10004;
constexpr UINT kYesTextId = 10005;
constexpr UINT kNoTextId = 10006;
constexpr UINT kPasswordTextId = 10114;
constexpr UINT kAskTextId = 10115;
constexpr int kWidth = 460;
constexpr int kHeight = 300;
constexpr int kPasswordWidth = 500;
constexpr int kPasswordHeight = 350;

// The engine's questions; both count as false without its interface.
plx::mervik::ISetupGuiNotify* Engine() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  return storage ? storage->notify : nullptr;
}

bool HasSettingsPassword() {
  plx::mervik::ISetupGuiNotify* engine = Engine();
  return engine && engine->SgnHasSettingsPassword();
}

// Device-independent pixels at the system DPI, rounded to the nearest pixel as MulDiv rounds.
int AtDpi(int dip, int dpi) { return (dip * dpi + 48) / 96; }

SetupWnd* SetupWindow() {
  SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

void SetHtml(HELEMENT element, const std::string& utf8) {
  if (element)
    HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size()),
                            HL_REPLACE_CONTENT);
}

}  // namespace

Htm_DlgConsent::Htm_DlgConsent(HWND owner, const std::wstring& text, const std::wstring& title, UINT countdown)
    : PxHtm_Dialog(kFlags, owner, nullptr), text(text), title(title), countdown(countdown) {}

Htm_DlgConsent::~Htm_DlgConsent() = default;

LRESULT Htm_DlgConsent::OnDocumentLoaded(UINT root_uid) {
  // Given as IDS attributes, which the base hook's localisation turns into the elements' text.
  const std::pair<const char*, UINT> ids[] = {
      {"yes", PasswordRequired ? kOkTextId : kYesTextId},
      {"no", PasswordRequired ? kCancelTextId : kNoTextId},
      {"txt_ask", kAskTextId},
      {"txt_pwd", kPasswordTextId},
  };
  for (const auto& [id, text_id] : ids)
    if (HELEMENT element = GetElementById(id))
      HTMLayoutSetAttributeByName(element, "IDS", std::to_wstring(text_id).c_str());
  std::wstring close_text;
  if (SetupApp::LoadLocalizedString(kCancelTextId, close_text, 0, true))
    if (HELEMENT close = GetElementById("close")) HTMLayoutSetAttributeByName(close, "acc_text", close_text.c_str());
  return PxHtm_Dialog::OnDocumentLoaded(root_uid);
}

LRESULT Htm_DlgConsent::OnDocumentComplete(UINT root_uid) {
  const LRESULT result = PxHtm_Dialog::OnDocumentComplete(root_uid);
  HELEMENT root = GetElementById(L"0");
  if (!root) return result;
  m_MinimumSizeOption = true;

  SetHtml(GetElementById("text"), plx::strings::to_narrow_utf8(text));
  if (HELEMENT title_element = GetElementById("title"))
    HTMLayoutSetElementInnerText16(title_element, title.c_str(), static_cast<UINT>(title.size()));
  if (HELEMENT body = GetElementById("body")) {
    HTMLayoutSetAttributeByName(body, "brand",
                                plx::branding::BrandToString(plx::branding::GetThisProduct().brand).c_str());
    const LocalStorage* storage = plx::mervik::SharedSetupData();
    HTMLayoutSetAttributeByName(body, "edition", std::to_wstring(storage ? storage->edition : 0).c_str());
  }
  if (PasswordRequired) {
    if (HELEMENT field = GetElementById("password_div")) HTMLayoutSetAttributeByName(field, "hidden", nullptr);
    if (HELEMENT password = GetElementById("password")) HTMLayoutSetElementState(password, STATE_FOCUS, 0, TRUE);
  }
  if (countdown != 0) {
    no_label = plx::strings::to_narrow_utf8(plx::ui::window::InnerText(GetElementById("no")));
    UpdateNoLabel();
  }

  const int dpi = static_cast<int>(plx::common_ui::WindowUtils::GetSystemDpi());
  const int width = AtDpi(PasswordRequired ? kPasswordWidth : kWidth, dpi);
  const int height = AtDpi(PasswordRequired ? kPasswordHeight : kHeight, dpi);
  SetWindowPos(&CWnd::wndTopMost, 0, 0, width, height, SWP_SHOWWINDOW);
  HTMLayoutUpdateElement(root, TRUE);
  CenterWindow();
  SetForegroundWindow();
  SetActiveWindow(m_hWnd);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, GetHwnd(), static_cast<LONG>(plx::ui::window::UidOf(root)), 0);
  return result;
}

bool Htm_DlgConsent::OnCommand(PxHtm_Command& command) {
  using Operation = void (Htm_DlgConsent::*)(PxHtm_Command&);
  static constexpr std::pair<const wchar_t*, Operation> kAnswering[] = {
      {L"yes", &Htm_DlgConsent::OnCommandYes},
      {L"no", &Htm_DlgConsent::OnCommandNo},
      {L"cancel", &Htm_DlgConsent::OnCommandCancel},
  };
  const std::wstring name = command.GetName();
  for (const auto& [answering, operation] : kAnswering) {
    if (name != answering) continue;
    m_LastCommand = name;
    (this->*operation)(command);
    return true;
  }
  // "close" among the rest: the base ends it in OnCancel.
  return PxHtm_Dialog::OnCommand(command);
}

void Htm_DlgConsent::OnCommandYes(PxHtm_Command&) {
  // Asked again: the password may have been set or removed since the window was made.
  if (HasSettingsPassword()) {
    HELEMENT password = GetElementById("password");
    const std::wstring entered = plx::ui::window::InnerText(password);
    plx::mervik::ISetupGuiNotify* engine = Engine();
    if (!engine || !engine->SgnCheckSettingsPassword(nullptr, entered.c_str())) {
      if (password) {
        HTMLayoutSetAttributeByName(password, "invalid_value", L"");
        HTMLayoutUpdateElement(password, FALSE);
      }
      return;
    }
  }
  Answer = plx::mervik::kGuiYes;
  EndDialog(0);
}

void Htm_DlgConsent::OnCommandNo(PxHtm_Command&) {
  Answer = plx::mervik::kGuiNo;
  EndDialog(0);
}

void Htm_DlgConsent::OnCommandCancel(PxHtm_Command&) { OnCancel(); }

void Htm_DlgConsent::OnCancel() {
  Answer = plx::mervik::kGuiCancel;
  EndDialog(0);
}

void Htm_DlgConsent::UpdateNoLabel() {
  HELEMENT no = GetElementById("no");
  if (!no) return;
  SetHtml(no, no_label + " (" + std::to_string(countdown) + ")");
  RECT area{};
  if (HELEMENT body = GetElementById("body"); body && HTMLayoutGetElementLocation(body, &area, HL_ROOT_RELATIVE |
                                                                                                   HL_BORDER_BOX) ==
                                                             HL_OK)
    ::InvalidateRect(GetHwnd(), &area, FALSE);
}

void Htm_DlgConsent::PostClick(const char* id) {
  if (HELEMENT button = GetElementById(id)) HTMLayoutPostEvent(button, BUTTON_CLICK, button, 0);
}

void Htm_DlgConsent::OnWindowMade() {
  made_ = true;
  PasswordRequired = HasSettingsPassword();
  if (countdown != 0) SetTimer(kCountdownTimerId, kCountdownPeriod, nullptr);
  AskRoundedCorners(m_hWnd);
  if (SetupWnd* setup = SetupWindow()) setup->SetModalDialog(m_hWnd);
}

LRESULT Htm_DlgConsent::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
      // A framework dialog attached to its window only at WM_INITDIALOG never sees WM_CREATE.
      if (!made_) OnWindowMade();
      break;
    case WM_DESTROY:
      KillTimer(kCountdownTimerId);
      if (SetupWnd* setup = SetupWindow(); setup && setup->ModalDialog() == m_hWnd) setup->SetModalDialog(nullptr);
      break;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN && PasswordRequired) PostClick("yes");
      break;
    case WM_TIMER:
      if (wparam != kCountdownTimerId) break;
      if (countdown > 0) --countdown;
      if (countdown == 0) {
        KillTimer(kCountdownTimerId);
        PostClick("no");
      }
      UpdateNoLabel();
      return 0;
    default: break;
  }
  return PxHtm_Dialog::WindowProc(message, wparam, lparam);
}
