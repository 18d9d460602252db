// The default dialog procedure, the keyboard interface of dialogs and the tab order of their controls.
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/dialogs/dialog_state.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/gui/window_objects.h"

using namespace plx::platform::detail;

namespace {

// Messages whose answer is the dialog procedure's own rather than DWLP_MSGRESULT.
bool answers_itself(UINT message) {
  return message == WM_INITDIALOG || message == 0x002E /* WM_VKEYTOITEM */ || message == 0x002F /* WM_CHARTOITEM */ ||
         message == 0x0037 /* WM_QUERYDRAGICON */ || message == 0x0039 /* WM_COMPAREITEM */ ||
         (message >= 0x0132 && message <= 0x0138) /* WM_CTLCOLOR* */;
}

bool tab_stop(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The child with id `id`, or NULL; the last error is left alone.
HWND item_of(HWND dialog, int id) {
  const DWORD error = GetLastError();
  const HWND item = GetDlgItem(dialog, id);
  SetLastError(error);
  return item;
}

// Gives the focus to the control that had it when the dialog was last active, else to the first tab stop,
// else to the dialog itself.
void restore_focus(HWND dialog) {
  const std::optional<dialog_state> s = find_dialog(dialog);
  HWND focus = s ? s->saved_focus : nullptr;
  if (!focus || !IsChild(dialog, focus) || !IsWindowEnabled(focus)) focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (focus) {
    SetFocus(focus);
  } else if (GetFocus() != dialog) {
    SetFocus(dialog);
  }
}

LRESULT default_dialog_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(item_of(dialog, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      const std::optional<dialog_state> s = find_dialog(dialog);
      return s && s->has_default_id ? MAKELRESULT(s->default_id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      change_dialog(dialog, [&](dialog_state& s) {
        s.has_default_id = true;
        s.default_id = static_cast<WORD>(wparam);
      });
      return TRUE;
    case WM_NEXTDLGCTL: {
      const HWND target = LOWORD(static_cast<DWORD_PTR>(lparam))
                              ? reinterpret_cast<HWND>(wparam)
                              : GetNextDlgTabItem(dialog, GetFocus(), wparam != 0 ? TRUE : FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (IsChild(dialog, focus)) change_dialog(dialog, [&](dialog_state& s) { s.saved_focus = focus; });
      } else if (!IsIconic(dialog)) {
        restore_focus(dialog);
      }
      return 0;
    case WM_SETFOCUS:
      restore_focus(dialog);
      return 0;
    case WM_NCDESTROY:
      forget_dialog(dialog);
      return DefWindowProcW(dialog, message, wparam, lparam);
    default:
      return DefWindowProcW(dialog, message, wparam, lparam);
  }
}

}  // namespace

LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::optional<dialog_state> s = find_dialog(dialog);
  if (s && s->procedure) {
    change_dialog(dialog, [](dialog_state& d) { d.msg_result = 0; });
    const INT_PTR handled = s->procedure(dialog, message, wparam, lparam);
    if (handled) {
      if (answers_itself(message)) return handled;
      const std::optional<dialog_state> after = find_dialog(dialog);
      return after ? after->msg_result : 0;
    }
    if (message == WM_INITDIALOG) return FALSE;  // the procedure sets the focus itself
  }
  return default_dialog_message(dialog, message, wparam, lparam);
}

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !find_dialog(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
          return TRUE;
        case VK_RETURN: {
          const LRESULT default_id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
          const int id = HIWORD(static_cast<DWORD_PTR>(default_id)) == DC_HASDEFID
                             ? static_cast<int>(LOWORD(static_cast<DWORD_PTR>(default_id)))
                             : IDOK;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item_of(dialog, id)));
          return TRUE;
        }
        case VK_ESCAPE:
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(item_of(dialog, IDCANCEL)));
          return TRUE;
        default:
          break;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> children = children_of(dialog);
  const auto n = static_cast<long>(children.size());
  long at = previous ? n : -1;
  for (long i = 0; i < n; ++i) {
    if (children[static_cast<std::size_t>(i)] == control) at = i;
  }
  const long step = previous ? -1 : 1;
  for (long k = 1; k <= n; ++k) {
    const long i = ((at + step * k) % n + n) % n;
    if (tab_stop(children[static_cast<std::size_t>(i)])) return children[static_cast<std::size_t>(i)];
  }
  return nullptr;
}
