#include "ui/dialog/boxes/pxhtm_dlg_count_down.h"

#include <string>

#include "ui/commands/pxhtm_command.h"
#include "ui/window/attributes/element_queries.h"

using plx::ui::attributes::Attribute;
using plx::ui::attributes::CollectMatching;
using plx::ui::attributes::HasAttribute;
using plx::ui::attributes::ValueText;

namespace {

std::wstring InnerText(HELEMENT element) {
  std::wstring out;
  HTMLayoutGetElementInnerText16(
      element, [](LPCWSTR text, UINT length, LPVOID param) { static_cast<std::wstring*>(param)->assign(text, length); },
      &out);
  return out;
}

}  // namespace

PxHtm_DlgCountDown::PxHtm_DlgCountDown(std::shared_ptr<PxHostServices> host_services, UINT default_button,
                                       bool countdown_enabled, UINT flags, HWND parent, UINT seconds)
    : PxHtm_Dialog(flags, parent, std::move(host_services)),
      m_DefaultButton(default_button),
      m_CountDownEnabled(countdown_enabled),
      m_Seconds(seconds) {}

PxHtm_DlgCountDown::~PxHtm_DlgCountDown() = default;

const char* PxHtm_DlgCountDown::DefaultButtonId(UINT code) {
  switch (code) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    case IDCONTINUE: return "continue";
    default: return nullptr;
  }
}

LRESULT PxHtm_DlgCountDown::OnDocumentComplete(UINT root_uid) {
  const char* id = DefaultButtonId(m_DefaultButton);
  if (id && m_CountDownEnabled) {
    m_Remaining = static_cast<int>(m_Seconds);
    if (HELEMENT button = GetElementById(id)) {
      // The page is localised before it completes: a button's "IDS" string is already its text (one whose
      // string is missing keeps the text it was written with).
      m_ButtonCaption = InnerText(button);
      if (m_Remaining != 0) {
        m_Timer = SetTimer(kCountDownTimerId, kCountDownPeriod);
        ShowCount();
      }
    }
  }
  return PxHtm_Dialog::OnDocumentComplete(root_uid);
}

bool PxHtm_DlgCountDown::OnCommand(PxHtm_Command& command) {
  if (command.element && HasAttribute(command.element, "gathervalues")) {
    m_GatheredValues.clear();
    for (const htmlayout::dom_element& element : CollectMatching(GetElementById(L"0"), L".getval", false)) {
      HL_VALUE value{};
      if (HTMLayoutControlGetValue(element.get(), &value) != HL_OK) continue;
      const std::wstring text = ValueText(value);
      if (text.empty()) continue;
      m_GatheredValues += Attribute(element.get(), "id").value_or(L"") + L"=\"" + text + L"\";";
    }
  }
  return PxHtm_Dialog::OnCommand(command);
}

LRESULT PxHtm_DlgCountDown::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kCountDownTimerId) {
    OnCountDownTick();
    return 0;
  }
  return PxHtm_Dialog::WindowProc(message, wparam, lparam);
}

void PxHtm_DlgCountDown::OnCountDownTick() {
  if (m_Remaining-- == 1) {
    // The count is spent: a command that leaves the dialog open keeps the last count shown.
    KillTimer(kCountDownTimerId);
    m_Timer = 0;
    const char* id = DefaultButtonId(m_DefaultButton);
    if (!id) return;
    const std::wstring text(id, id + std::char_traits<char>::length(id));
    PxHtm_Command command(text.c_str(), GetElementById(id), this);
    OnCommand(command);
    return;
  }
  ShowCount();
}

void PxHtm_DlgCountDown::ShowCount() {
  HELEMENT button = GetElementById(DefaultButtonId(m_DefaultButton));
  if (!button || HasAttribute(button, "hidden")) return;
  const std::wstring text = m_ButtonCaption + L" (" + std::to_wstring(m_Remaining) + L")";
  HTMLayoutSetElementInnerText16(button, text.c_str(), static_cast<UINT>(text.size()));
  HTMLayoutUpdateElement(button, TRUE);
  if (HELEMENT root = GetElementById(L"0")) HTMLayoutUpdateElement(root, TRUE);
}
