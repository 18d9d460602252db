#include "ui/setup/dialogs/htm_dlg_message_box.h"

#include <string>
#include <string_view>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/boxes/pxhtm_message_box.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/setup_dialog_window.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr wchar_t kPage[] = L"IDR_HTM_MESSAGEBOX";
constexpr UINT kCloseTextId = 10002;

struct ButtonText {
  const char* id;
  UINT text_id;
};

// The buttons' texts for every kind but 1; "abort" keeps the page's own.
constexpr ButtonText kButtonTexts[] = {
    {"log", 2100},   {"ok", 10004},    {"cancel", 10002}, {"yes", 10005},
    {"no", 10006},   {"retry", 10007}, {"ignore", 10008}, {"continue", 10009},
};
// Kind 1 names only yes and no; every other button keeps the page's text.
constexpr ButtonText kKindOneTexts[] = {{"yes", 10076}, {"no", 10077}};

// The button of a set that takes the focus: "retry" where the set has it, else its first.
const char* FocusedButton(const char* const* buttons) {
  for (const char* const* id = buttons; *id; ++id)
    if (std::string_view(*id) == "retry") return *id;
  return buttons[0];
}

SetupWnd* SetupWindow() {
  SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

void SetInnerText(HELEMENT element, const std::wstring& text) {
  if (element) HTMLayoutSetElementInnerText16(element, text.c_str(), static_cast<UINT>(text.size()));
}

}  // namespace

Htm_DlgMessageBox::Htm_DlgMessageBox(HWND owner, const std::wstring& text, const std::wstring& second_text,
                                     const std::wstring& caption, UINT style)
    : PxHtm_DlgCountDown(nullptr, 0, false, kFlags, owner, kCountdownSeconds),
      style(style),
      text(text),
      second_text(second_text),
      caption(caption) {}

Htm_DlgMessageBox::~Htm_DlgMessageBox() = default;

INT_PTR Htm_DlgMessageBox::DoModal() {
  // The modal show of the page runs the dialog through DoModal again: that call is the dialog's own loop.
  if (showing_page_) return PxHtm_DlgCountDown::DoModal();
  showing_page_ = true;
  const INT_PTR result = ShowModalPage(kPage);
  showing_page_ = false;
  return result;
}

LRESULT Htm_DlgMessageBox::OnDocumentLoaded(UINT root_uid) {
  // The texts are given as IDS attributes, which the base hook's localisation turns into the buttons' text.
  auto give_ids = [this](const ButtonText& button) {
    if (HELEMENT element = GetElementById(button.id))
      HTMLayoutSetAttributeByName(element, "IDS", std::to_wstring(button.text_id).c_str());
  };
  if (Kind == 1) {
    for (const ButtonText& button : kKindOneTexts) give_ids(button);
  } else {
    for (const ButtonText& button : kButtonTexts) give_ids(button);
  }
  std::wstring close_text;
  if (SetupApp::LoadLocalizedString(kCloseTextId, close_text, 0, true))
    if (HELEMENT close = GetElementById("close")) HTMLayoutSetAttributeByName(close, "acc_text", close_text.c_str());
  return PxHtm_DlgCountDown::OnDocumentLoaded(root_uid);
}

LRESULT Htm_DlgMessageBox::OnDocumentComplete(UINT root_uid) {
  const LRESULT result = PxHtm_DlgCountDown::OnDocumentComplete(root_uid);
  HELEMENT root = GetElementById(L"0");
  if (!root) return result;
  m_MinimumSizeOption = true;

  const char* const* buttons = PxHtm_MessageBox::ButtonsOfType(style);
  for (const char* const* id = buttons; *id; ++id)
    if (HELEMENT button = GetElementById(*id)) HTMLayoutSetAttributeByName(button, "hidden", nullptr);

  SetInnerText(GetElementById("title"), caption);
  SetInnerText(GetElementById("text"), text);
  if (!second_text.empty())
    if (HELEMENT small_text = GetElementById("text_small")) {
      const std::string html = plx::strings::to_narrow_utf8(second_text);
      HTMLayoutSetElementHtml(small_text, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                              HL_REPLACE_CONTENT);
      HTMLayoutSetAttributeByName(small_text, "role", L"text");
    }

  if (HELEMENT body = GetElementById("body")) {
    HTMLayoutSetAttributeByName(body, "brand",
                                plx::branding::BrandToString(plx::branding::GetThisProduct().brand).c_str());
    const LocalStorage* storage = plx::mervik::SharedSetupData();
    HTMLayoutSetAttributeByName(body, "edition", std::to_wstring(storage ? storage->edition : 0).c_str());
  }

  ShowSetupDialogAtContentSize(*this);

  if (HELEMENT focused = GetElementById(FocusedButton(buttons)))
    HTMLayoutSetElementState(focused, STATE_FOCUS, 0, TRUE);
  return result;
}

bool Htm_DlgMessageBox::OnCommand(PxHtm_Command& command) {
  using Operation = void (Htm_DlgMessageBox::*)(PxHtm_Command&);
  static constexpr std::pair<const wchar_t*, Operation> kAnswering[] = {
      {L"ok", &Htm_DlgMessageBox::OnCommandOk},         {L"yes", &Htm_DlgMessageBox::OnCommandYes},
      {L"no", &Htm_DlgMessageBox::OnCommandNo},         {L"cancel", &Htm_DlgMessageBox::OnCommandCancel},
      {L"close", &Htm_DlgMessageBox::OnCommandClose},   {L"retry", &Htm_DlgMessageBox::OnCommandRetry},
      {L"ignore", &Htm_DlgMessageBox::OnCommandIgnore}, {L"continue", &Htm_DlgMessageBox::OnCommandContinue},
      {L"abort", &Htm_DlgMessageBox::OnCommandAbort},
  };
  const std::wstring name = command.GetName();
  for (const auto& [answering, operation] : kAnswering) {
    if (name != answering) continue;
    m_LastCommand = name;
    (this->*operation)(command);
    return true;
  }
  if (name == L"log") {
    plx::mervik::SetupGuiShowLogViewer();
    return true;
  }
  if (name == L"link_1") {
    OpenLink();
    return true;
  }
  return PxHtm_DlgCountDown::OnCommand(command);
}

namespace {
// Every answering command stores its answer and ends the modal run with 0, which the setup window reads as
// "the box answered".
void EndWith(Htm_DlgMessageBox& box, plx::mervik::GuiAnswer answer) {
  box.Answer = answer;
  box.EndDialog(0);
}
}  // namespace

void Htm_DlgMessageBox::OnCommandClose(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiCancel); }
void Htm_DlgMessageBox::OnCommandOk(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiOther); }
void Htm_DlgMessageBox::OnCommandCancel(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiCancel); }
void Htm_DlgMessageBox::OnCommandAbort(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiAbort); }
void Htm_DlgMessageBox::OnCommandRetry(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiRetry); }
void Htm_DlgMessageBox::OnCommandIgnore(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiIgnore); }
void Htm_DlgMessageBox::OnCommandContinue(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiContinue); }
void Htm_DlgMessageBox::OnCommandYes(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiYes); }
void Htm_DlgMessageBox::OnCommandNo(PxHtm_Command&) { EndWith(*this, plx::mervik::kGuiNo); }

void Htm_DlgMessageBox::OnCancel() { EndWith(*this, plx::mervik::kGuiCancel); }

void Htm_DlgMessageBox::OpenLink() {
  HELEMENT link = GetElementById("link_1");
  if (!link) return;
  LPCWSTR href = nullptr;
  HTMLayoutGetAttributeByName(link, "href", &href);
  const std::wstring url = href ? std::wstring(href) : plx::ui::window::InnerText(link);
  if (SetupApp* app = SetupApp::Current()) app->OpenUrl(url);
}

void Htm_DlgMessageBox::OnWindowMade() {
  made_ = true;
  if (SetupWnd* setup = SetupWindow()) setup->SetModalDialog(m_hWnd);
  AskRoundedCorners(m_hWnd);
}

LRESULT Htm_DlgMessageBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
      // A framework dialog attached to its window only at WM_INITDIALOG never sees WM_CREATE: the first of the
      // two records the box.
      if (!made_) OnWindowMade();
      break;
    case WM_DESTROY:
      // Only our own record: a box opened over this one has already cleared its own.
      if (SetupWnd* setup = SetupWindow(); setup && setup->ModalDialog() == m_hWnd) setup->SetModalDialog(nullptr);
      break;
    default: break;
  }
  // The countdown's timer (10002) ticks in the countdown dialog, whose spent count runs OnCommand above.
  return PxHtm_DlgCountDown::WindowProc(message, wparam, lparam);
}
