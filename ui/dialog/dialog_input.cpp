// The dialog's messages around the engine: its window procedure before and after the engine, the keys the
// engine leaves (Esc, Enter, the arrows, F1, F11), the element command message and the inactive mark.
#include <cwchar>
#include <string>

#include "base/environment/os_version.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/access_keys.h"
#include "ui/behaviors/element_command.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/progress/mm_timer.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kReloadNotification = 14;
constexpr UINT kListSearchDepth = 10;
// Left or top of a maximised window (its frame beyond the screen).
constexpr LONG kMaximisedEdge = -8;

bool IsTabOrArrow(WPARAM key) {
  return key == VK_TAB || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

bool IsElementCommandCode(WPARAM code) { return code == 1 || code == 2 || code == PX_ELEMENT_COMMAND_CODE; }

}  // namespace

void PxHtm_Dialog::ClearAccessKeyHints() {
  PxApp* app = PxApp::Current();
  auto* hints = app ? dynamic_cast<accesskeys*>(app->FindBehaviour("accesskeys")) : nullptr;
  if (!hints) return;
  hints->ClearHints();
  InvalidateRect(GetHwnd(), nullptr, TRUE);
}

std::wstring PxHtm_Dialog::RecordCommand(LPARAM lparam) {
  const auto* record = reinterpret_cast<const PxElementCommandRecord*>(lparam);
  if (!record) return {};
  // Bounded by the record: its sender terminates the text, but a bound keeps an unterminated one inside it.
  return std::wstring(record->command, wcsnlen(record->command, PxElementCommandRecord::kTextUnits));
}

HELEMENT PxHtm_Dialog::ElementOfRecord(LPARAM lparam) {
  const auto* record = reinterpret_cast<const PxElementCommandRecord*>(lparam);
  return record ? record->element : nullptr;
}

LRESULT PxHtm_Dialog::RunElementCommand(WPARAM, LPARAM lparam) {
  if (!lparam) return 0;
  PxHtm_Command command(RecordCommand(lparam).c_str(), ElementOfRecord(lparam), this);
  return OnCommand(command) || command.Execute(GetHwnd()) ? 1 : 0;
}

LRESULT PxHtm_Dialog::OnUnhandledReturn() {
  const HWND view = GetHwnd();
  HELEMENT focus = nullptr;
  HTMLayoutGetFocusElement(view, &focus);
  if (focus) {
    HELEMENT list = nullptr;
    if (HTMLayoutSelectParentW(focus, L".list", kListSearchDepth, &list) == HL_OK && list) return -1;
    UINT type = CTL_NO;
    HTMLayoutControlGetType(focus, &type);
    if (type == CTL_BUTTON || type == CTL_SELECT_SINGLE) return -1;
  }
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(view, &root);
  HELEMENT button = plx::ui::window::FirstSelected(root, L"[default_button]");
  if (!button) return 0;
  HTMLayoutPostEvent(button, BUTTON_CLICK, button, 0);
  return 1;
}

void PxHtm_Dialog::OnActivate(WPARAM wparam) {
  const WORD state = LOWORD(wparam);
  SetInactiveMark(state == WA_INACTIVE);
  if (state != WA_ACTIVE) return;
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(GetHwnd(), &root);
  HELEMENT focused = plx::ui::window::FirstSelected(root, L"widget:focus");
  // Markup can write "p": only a key of a live hosted child reaches a window.
  const std::wstring key = plx::ui::window::AttributeText(focused, "p");
  if (key.empty()) return;
  if (const HWND child = plx::ui::hosted::FindHostedWindow(key)) ::PostMessageW(child, WM_SETFOCUS, 0, 0);
}

LRESULT PxHtm_Dialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const bool frameless = (m_StyleFlags & kFrameless) != 0;
  switch (message) {
    case WM_CREATE:
      if (plx::environment::os_version::is_windows7_or_later(0)) ModifyStyle(WS_SYSMENU, 0);
      break;
    case WM_DESTROY:
      if (!SetupHostedFlag) {
        SaveElementStates();
        CMMTimer::Instance().Unregister(m_hWnd);
      }
      break;
    case WM_KILLFOCUS: ClearAccessKeyHints(); break;
    case WM_SYSKEYDOWN:
      if (wparam == VK_F4 || wparam == VK_DOWN) {
        ClearAccessKeyHints();
        if (wparam == VK_F4) {
          CloseByKey();
          return 0;
        }
      }
      break;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;  // no menu-bar activation
      break;
    default: break;
  }

  BOOL handled = FALSE;
  LRESULT engine = 0;
  if (!GetOwnedWindow()) engine = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);

  switch (message) {
    case WM_DESTROY:
    case WM_ENDSESSION:
      if (!SetupHostedFlag) SaveWindowRect();
      break;
    case WM_ACTIVATE: OnActivate(wparam); return 0;
    case WM_ENABLE: SetInactiveMark(wparam != 1); break;
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      // A window maximised through its work-area limits sits at the work area, not at -8: IsZoomed tells.
      const bool maximised =
          (position && (position->x == kMaximisedEdge || position->y == kMaximisedEdge)) || IsZoomed(m_hWnd);
      if (HELEMENT button = GetElementById(L"maximize_restore"))
        HTMLayoutSetAttributeByName(button, "image", maximised ? L"restore" : L"maximize");
      ApplyRegion();
      break;
    }
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      if (frameless) return 0;
      break;
    case WM_NCACTIVATE:
      if (frameless) return 1;
      break;
    case WM_GETDLGCODE:
      if (IsTabOrArrow(wparam)) return DLGC_WANTARROWS | DLGC_WANTTAB;
      break;
    case WM_NCLBUTTONDBLCLK: {
      HELEMENT button = GetElementById(L"maximize_restore");
      const bool restore = plx::ui::window::AttributeText(button, "image") != L"maximize";
      ShowWindow(restore ? SW_SHOWNORMAL : SW_MAXIMIZE);
      if (button) HTMLayoutSetAttributeByName(button, "image", restore ? L"maximize" : L"restore");
      return 0;  // the default would toggle once more
    }
    case WM_KEYDOWN:
      if (handled) break;
      if (wparam == VK_ESCAPE) {
        CloseByKey();
        return 0;
      }
      if (wparam == VK_RETURN)
        if (const LRESULT clicked = OnUnhandledReturn(); clicked >= 0) return clicked;
      break;
    case WM_CAPTURECHANGED: {
      const HWND taker = reinterpret_cast<HWND>(lparam);
      DWORD process = 0;
      if (taker && taker != m_hWnd && GetWindowThreadProcessId(taker, &process) && process == GetCurrentProcessId())
        SetInactiveMark(GetHwnd() == taker);
      break;
    }
    case WM_PX_ELEMENT_COMMAND:
      if (IsElementCommandCode(wparam)) return RunElementCommand(wparam, lparam);
      break;
    case WM_APP:
      Notify(static_cast<std::uint32_t>(wparam), lparam);
      if (wparam == kReloadNotification) OnReloadRequest();
      return handled ? engine : 0;
    case WM_APP + 1:
      NotifyPending(static_cast<std::uint32_t>(wparam));
      return handled ? engine : 0;
    default: break;
  }
  if (handled) return engine;
  return CDialog::WindowProc(message, wparam, lparam);
}

void PxHtm_Dialog::OnKeyDown(UINT key, UINT repeat_count, UINT flags) {
  const LPARAM key_data = MAKELPARAM(repeat_count, flags);
  switch (key) {
    case VK_RIGHT:
    case VK_DOWN: SendMessage(WM_KEYDOWN, VK_TAB, key_data); return;
    case VK_LEFT:
    case VK_UP: {
      // Shift held for the engine's Tab only: the focus moves backward.
      BYTE state[256] = {};
      GetKeyboardState(state);
      const BYTE shift = state[VK_SHIFT];
      state[VK_SHIFT] = static_cast<BYTE>(shift | 0x80);
      SetKeyboardState(state);
      BOOL handled = FALSE;
      HTMLayoutProcND(GetHwnd(), WM_KEYDOWN, VK_TAB, key_data, &handled);
      state[VK_SHIFT] = shift;
      SetKeyboardState(state);
      return;
    }
    case VK_F1:
      if (!m_HelpDisabled) {
        PxHtm_Command help(L"app:help", nullptr, this);
        help.Execute(GetHwnd());
      }
      break;
    case VK_F11: {
      DWORD dump = 0;
      PxApp* app = PxApp::Current();
      if (app && app->LoadSetting(L"HtmlDump", &dump, sizeof(dump)) == 0 && dump) DumpHtml();
      break;
    }
    default: break;
  }
  Default();
}

BOOL PxHtm_Dialog::PreTranslateMessage(MSG* msg) {
  // A page in the dialog window itself gets its keys and characters from the engine, not the dialog manager.
  if (!GetOwnedWindow() && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR)) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}
