#include "ui/setup/dialogs/log_viewer/log_wnd.h"

#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/identity/brands.h"
#include "products/identity/this_product.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/setup/dialogs/setup_dialog_window.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr wchar_t kPage[] = L"IDR_HTM_LOG_VIEWER";

struct ElementText {
  const char* id;
  UINT text_id;
};
constexpr ElementText kTexts[] = {{"title", 2003}, {"txt1", 2000}, {"copy", 2001}, {"end", 2002}};

// The text of the current option's "value" in `list`; none without a current option or its "value".
std::optional<std::wstring> CurrentValue(HELEMENT list) {
  HELEMENT option = plx::ui::window::FirstSelected(list, L"option:current");
  LPCWSTR value = nullptr;
  if (!option || HTMLayoutGetAttributeByName(option, "value", &value) != HL_OK || !value) return std::nullopt;
  return std::wstring(value);
}

// Whether `element` is `list` or lies inside it.
bool Inside(HELEMENT element, HELEMENT list) {
  for (HELEMENT at = element; at && list;) {
    if (at == list) return true;
    HELEMENT parent = nullptr;
    if (HTMLayoutGetParentElement(at, &parent) != HL_OK) return false;
    at = parent;
  }
  return false;
}

}  // namespace

LogWnd::LogWnd(HWND parent) : PxHtm_Dialog(kFlags, parent, nullptr) {}

LogWnd::~LogWnd() = default;

INT_PTR LogWnd::DoModal() {
  // The modal show of the page runs the dialog through DoModal again: that call is the dialog's own loop.
  if (showing_page_) return PxHtm_Dialog::DoModal();
  showing_page_ = true;
  const INT_PTR result = ShowModalPage(kPage);
  showing_page_ = false;
  return result;
}

LRESULT LogWnd::OnDocumentLoaded(UINT root_uid) {
  // Given as IDS attributes, which the base hook's localisation turns into the elements' texts.
  for (const ElementText& text : kTexts)
    if (HELEMENT element = GetElementById(text.id))
      HTMLayoutSetAttributeByName(element, "IDS", std::to_wstring(text.text_id).c_str());
  return PxHtm_Dialog::OnDocumentLoaded(root_uid);
}

LRESULT LogWnd::OnDocumentComplete(UINT root_uid) {
  AskRoundedCorners(m_hWnd);
  const LRESULT result = PxHtm_Dialog::OnDocumentComplete(root_uid);

  // The viewer covers the setup window exactly.
  auto* setup = dynamic_cast<SetupWnd*>(PxHtm_Base::FromHwnd(m_Parent));
  RECT cover{};
  if (m_Parent && ::GetWindowRect(m_Parent, &cover))
    ::SetWindowPos(m_hWnd, HWND_TOP, cover.left, cover.top, cover.right - cover.left, cover.bottom - cover.top,
                   SWP_SHOWWINDOW);

  if (HELEMENT body = GetElementById("body")) {
    HTMLayoutSetAttributeByName(body, "brand",
                                plx::branding::BrandToString(plx::branding::GetThisProduct().brand).c_str());
    const LocalStorage* storage = plx::mervik::SharedSetupData();
    HTMLayoutSetAttributeByName(body, "edition", std::to_wstring(storage ? storage->edition : 0).c_str());
    if (setup && setup->LowResolution()) HTMLayoutSetAttributeByName(body, "low_resolution", L"");
    HTMLayoutUpdateElement(body, TRUE);
  }

  ShowEntries(std::nullopt);
  return result;
}

BOOL LogWnd::HandleBehaviorEvent(HELEMENT element, HL_BEHAVIOR_EVENT_PARAMS& params) {
  if (params.code == SELECT_SELECTION_CHANGED) {
    HELEMENT target = params.target ? params.target : params.source;
    if (Inside(target, GetElementById("combo_verb")) || Inside(target, GetElementById("combo_comp")))
      ShowEntries(CurrentValue(GetElementById("combo_comp")));
  }
  return PxHtm_Dialog::HandleBehaviorEvent(element, params);
}

bool LogWnd::OnCommand(PxHtm_Command& command) {
  const std::wstring name = command.GetName();
  if (name == L"end") {
    Answer = plx::mervik::kGuiOther;
    EndDialog(0);
    return true;
  }
  if (name == L"copy") {
    CopyToClipboard();
    return true;
  }
  if (name == L"close") {
    OnCommandClose(command);
    return true;
  }
  return PxHtm_Dialog::OnCommand(command);
}

void LogWnd::OnCommandClose(PxHtm_Command&) {
  Answer = plx::mervik::kGuiOther;
  EndDialog(0);
}

void LogWnd::OnCancel() {
  Answer = plx::mervik::kGuiCancel;
  EndDialog(0);
}
