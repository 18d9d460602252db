#include "ui/hosted/pxhtm_child.h"

#include <cwchar>

#include "ui/behaviors/element_command.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/hosted/hosted_windows.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr LRESULT kWantsArrowsAndTab = DLGC_WANTARROWS | DLGC_WANTTAB;

bool IsTabOrArrow(WPARAM key) {
  return key == VK_TAB || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

}  // namespace

PxHtm_Child::PxHtm_Child(std::shared_ptr<PxHostServices> host_services) : PxHtm_Base(std::move(host_services)) {}

PxHtm_Child::~PxHtm_Child() {
  if (!hosted_key_.empty()) plx::ui::hosted::UnregisterHostedWindow(hosted_key_);
}

HWND PxHtm_Child::GetHwnd() { return m_hWnd; }

LRESULT PxHtm_Child::OnDocumentComplete(UINT root_uid) { return PxHtm_Base::OnDocumentComplete(root_uid); }

bool PxHtm_Child::CreateHosted(HWND parent, UINT id) {
  if (!CreateEx(0, nullptr, nullptr, kChildStyle, 0, 0, 1, 1, parent,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return false;
  created_ = true;
  hosted_key_ = plx::ui::hosted::RegisterHostedWindow(m_hWnd);
  return true;
}

LRESULT PxHtm_Child::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCALCSIZE || message == WM_NCPAINT) return 0;  // the child has no frame
  BOOL handled = FALSE;
  const LRESULT engine = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
  if (handled) return engine;
  switch (message) {
    case WM_GETDLGCODE:
      if (IsTabOrArrow(wparam)) return kWantsArrowsAndTab;
      break;
    case WM_CAPTURECHANGED: {
      const HWND parent = ::GetParent(m_hWnd);
      const HWND gaining = reinterpret_cast<HWND>(lparam);
      if (parent && gaining != m_hWnd && gaining != parent) ::SendMessageW(parent, WM_ENABLE, TRUE, 0);
      break;
    }
    case WM_PX_ELEMENT_COMMAND:
      if (wparam == 1 || wparam == 2 || wparam == PX_ELEMENT_COMMAND_CODE) return OnElementCommand(message, wparam, lparam);
      break;
    default: break;
  }
  return CWnd::WindowProc(message, wparam, lparam);
}

// 1 when the child's core took the command, else the parent's answer (0 without a parent).
LRESULT PxHtm_Child::OnElementCommand(UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* record = reinterpret_cast<const PxElementCommandRecord*>(lparam);
  if (!record) return 0;
  // The record's text is NUL-terminated by its sender; a bound keeps an unterminated one inside the record.
  const std::wstring text(record->command, wcsnlen(record->command, PxElementCommandRecord::kTextUnits));
  PxHtm_Command command(text.c_str(), record->element, nullptr);
  if (OnCommand(command)) return 1;
  const HWND parent = ::GetParent(m_hWnd);
  return parent ? ::SendMessageW(parent, message, wparam, lparam) : 0;
}

void PxHtm_Child::PostNcDestroy() {
  if (created_) delete this;
}
