#include "ui/hosted/pxhtm_dialog_bar.h"

#include "ui/behaviors/element_command.h"
#include "ui/commands/pxhtm_command.h"

namespace {

constexpr UINT kMoving = 0x0216;  // WM_MOVING: lParam the dragged window rectangle (screen coordinates)

}  // namespace

PxHtm_DialogBar::PxHtm_DialogBar() : PxHtm_Dialog(kFlags, nullptr, nullptr) {}

PxHtm_DialogBar::~PxHtm_DialogBar() { SetOwnerElement(nullptr); }

void PxHtm_DialogBar::SetOwnerElement(HELEMENT element) {
  if (element == owner_element_) return;
  if (element) HTMLayout_UseElement(element);
  if (owner_element_) HTMLayout_UnuseElement(owner_element_);
  owner_element_ = element;
}

BOOL PxHtm_DialogBar::OnInitDialog() {
  CDialog::OnInitDialog();
  m_StyleFlags = 0;
  m_DialogPageName = kPageName;
  Attach(kPageName, nullptr, true, m_hWnd);
  return TRUE;
}

void PxHtm_DialogBar::TearOff(const RECT& rect) {
  if (owner_element_) HTMLayoutDetachElement(owner_element_);
  HELEMENT root = nullptr;
  if (m_OwnerCore && HTMLayoutGetRootElement(m_OwnerCore->GetHwnd(), &root) == HL_OK && root)
    HTMLayoutUpdateElement(root, TRUE);
  MoveWindow(&rect);
  ModifyStyle(WS_CHILD, WS_POPUP);
  ModifyStyleEx(0, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  ::SetParent(m_hWnd, nullptr);
}

LRESULT PxHtm_DialogBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kMoving && lparam && ::GetParent(m_hWnd)) {
    TearOff(*reinterpret_cast<const RECT*>(lparam));
    return 1;
  }
  BOOL handled = FALSE;
  LRESULT engine = 0;
  if (message != WM_SIZE) engine = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
  if (message == WM_PX_ELEMENT_COMMAND && (wparam == 1 || wparam == 2 || wparam == PX_ELEMENT_COMMAND_CODE)) {
    // The executor alone: a bar has no dialog commands of its own.
    PxHtm_Command command(RecordCommand(lparam).c_str(), ElementOfRecord(lparam), this);
    return command.Execute(GetHwnd()) ? 1 : 0;
  }
  if (handled) return engine;
  return CWnd::WindowProc(message, wparam, lparam);
}
