// Making dialogs from templates, the modal loop, EndDialog, and the table of dialog state.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/dialogs/dialog_state.h"
#include "platform/gui/dialogs/dialog_templates.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/gui/window_objects.h"
#include "platform/modules/resources.h"

using namespace plx::platform::detail;

namespace {

constexpr const wchar_t* k_dialog_class = L"#32770";
// The machine's dialog font (any face a template names) and the system font, in dialog base units.
constexpr LONG k_font_base_x = 6;
constexpr LONG k_font_base_y = 13;
constexpr LONG k_system_base_x = 8;
constexpr LONG k_system_base_y = 16;
// An in-memory template comes without its size; its header is read up to its own terminators.
constexpr std::size_t k_unsized = std::size_t{1} << 30;

struct dialog_table {
  std::mutex lock;
  std::map<HWND, dialog_state> dialogs;
};

dialog_table& table() {
  static auto* t = new dialog_table;
  return *t;
}

// Rounded to the nearest, halves away from zero, as MulDiv rounds.
LONG scale(LONG value, LONG numerator, LONG denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The window rectangle whose client area (as the styles frame it) is `client`.
RECT window_around(const RECT& client, LONG style) {
  const RECT probe{0, 0, 1000, 1000};
  const RECT inner = client_from_styles(probe, style);
  return RECT{client.left - inner.left, client.top - inner.top, client.right + (probe.right - inner.right),
              client.bottom + (probe.bottom - inner.bottom)};
}

void ensure_dialog_class() {
  WNDCLASSW dialog_class{};
  dialog_class.lpfnWndProc = DefDlgProcW;
  dialog_class.cbWndExtra = DLGWINDOWEXTRA;
  dialog_class.lpszClassName = k_dialog_class;
  RegisterClassW(&dialog_class);  // once per process; later calls find it there
}

// The dialog after WM_INITDIALOG, hidden; NULL with the last error set.
HWND make_dialog(HINSTANCE instance, const std::uint8_t* data, std::size_t size, HWND owner, DLGPROC procedure,
                 LPARAM init_param, bool modal) {
  const std::optional<dialog_template> t = read_dialog_template(data, size);
  if (!t) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (t->items || t->menu.present) {
    SetLastError(ERROR_NOT_SUPPORTED);  // the system's templates carry neither controls nor menus
    return nullptr;
  }
  dialog_state state;
  state.procedure = procedure;
  state.modal = modal;
  state.base_x = t->has_font ? k_font_base_x : k_system_base_x;
  state.base_y = t->has_font ? k_font_base_y : k_system_base_y;

  const auto style = static_cast<LONG>(t->style);
  RECT client{scale(t->x, state.base_x, 4), scale(t->y, state.base_y, 8), 0, 0};
  client.right = client.left + scale(t->cx, state.base_x, 4);
  client.bottom = client.top + scale(t->cy, state.base_y, 8);
  RECT rect = window_around(client, style);
  const bool child = (style & WS_CHILD) != 0;
  if (!child && (t->style & (DS_CENTER | DS_CENTERMOUSE))) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    rect.left = monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2;
    rect.top = monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
  } else if (!child && owner && !(t->style & DS_ABSALIGN)) {
    // A pop-up's position is in its owner's client area.
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    OffsetRect(&rect, origin.x, origin.y);
  }

  const bool own_class = t->window_class.present;
  LPCWSTR class_name = k_dialog_class;
  if (own_class) {
    const template_name& n = t->window_class;
    class_name = n.text.empty() ? MAKEINTRESOURCEW(n.ordinal) : n.text.c_str();
  } else {
    ensure_dialog_class();
  }
  LONG ex_style = static_cast<LONG>(t->ex_style);
  if (t->style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  // Made hidden: WS_VISIBLE shows it once WM_INITDIALOG is done.
  const HWND dialog = CreateWindowExW(static_cast<DWORD>(ex_style), class_name, t->title.c_str(),
                                      static_cast<DWORD>(style & ~WS_VISIBLE), rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                                      own_class ? instance : nullptr, nullptr);
  if (!dialog) return nullptr;
  enter_dialog(dialog, state);
  const HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param)) {
    // The focus goes to the first control once the dialog is active (WM_ACTIVATE gives it back).
    const HWND focus = first ? first : GetNextDlgTabItem(dialog, nullptr, FALSE);
    change_dialog(dialog, [&](dialog_state& s) { s.saved_focus = focus; });
  }
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // its procedure destroyed it
    return nullptr;
  }
  if (!modal && (style & WS_VISIBLE)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (!child) SetActiveWindow(dialog);
  }
  return dialog;
}

bool ended(HWND dialog) {
  const std::optional<dialog_state> s = find_dialog(dialog);
  return !s || s->ended;
}

INT_PTR run_modal(HINSTANCE instance, const std::uint8_t* data, std::size_t size, HWND owner, DLGPROC procedure,
                  LPARAM init_param) {
  const HWND top = owner ? root_of(owner) : nullptr;
  const HWND dialog = make_dialog(instance, data, size, top, procedure, init_param, true);
  if (!dialog) return -1;
  // The owner takes no input while its dialog is open.
  const bool disabled_owner = top && IsWindowEnabled(top) && EnableWindow(top, FALSE) == FALSE;
  if (!ended(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetActiveWindow(dialog);
  }
  MSG msg{};
  while (IsWindow(dialog) && !ended(dialog)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  const std::optional<dialog_state> s = find_dialog(dialog);
  const INT_PTR result = s ? s->result : 0;
  if (disabled_owner && IsWindow(top)) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  if (top && IsWindow(top) && GetWindowThreadProcessId(top, nullptr) == GetCurrentThreadId()) SetActiveWindow(top);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

// The RT_DIALOG resource `name` of `instance`; false with the last error set.
bool find_template(HINSTANCE instance, LPCWSTR name, const std::uint8_t*& data, std::size_t& size) {
  const HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (!resource) return false;
  const HGLOBAL loaded = LoadResource(instance, resource);
  data = static_cast<const std::uint8_t*>(LockResource(loaded));
  size = SizeofResource(instance, resource);
  if (!data) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace

namespace plx::platform::detail {

void enter_dialog(HWND dialog, const dialog_state& state) {
  dialog_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.dialogs[dialog] = state;
}

std::optional<dialog_state> find_dialog(HWND dialog) {
  dialog_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.dialogs.find(dialog);
  if (it == t.dialogs.end()) return std::nullopt;
  return it->second;
}

bool change_dialog(HWND dialog, const std::function<void(dialog_state&)>& change) {
  dialog_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.dialogs.find(dialog);
  if (it == t.dialogs.end()) return false;
  change(it->second);
  return true;
}

void forget_dialog(HWND window) {
  dialog_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.dialogs.erase(window);
}

bool dialog_window_long(HWND window, int index, LONG_PTR& value) {
  const std::optional<dialog_state> s = find_dialog(window);
  if (!s) return false;
  switch (index) {
    case DWLP_MSGRESULT:
      value = s->msg_result;
      return true;
    case DWLP_DLGPROC:
      value = reinterpret_cast<LONG_PTR>(s->procedure);
      return true;
    case DWLP_USER:
      value = s->user;
      return true;
    default:
      return false;
  }
}

bool set_dialog_window_long(HWND window, int index, LONG_PTR value, LONG_PTR& previous) {
  if (index != DWLP_MSGRESULT && index != DWLP_DLGPROC && index != DWLP_USER) return false;
  return change_dialog(window, [&](dialog_state& s) {
    if (index == DWLP_MSGRESULT) {
      previous = s.msg_result;
      s.msg_result = value;
    } else if (index == DWLP_DLGPROC) {
      previous = reinterpret_cast<LONG_PTR>(s.procedure);
      s.procedure = reinterpret_cast<DLGPROC>(value);
    } else {
      previous = s.user;
      s.user = value;
    }
  });
}

}  // namespace plx::platform::detail

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                       DLGPROC procedure, LPARAM init_param) {
  return run_modal(instance, reinterpret_cast<const std::uint8_t*>(dialog_template), k_unsized, owner, procedure,
                   init_param);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM init_param) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!find_template(instance, name, data, size)) return -1;
  return run_modal(instance, data, size, owner, procedure, init_param);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                       DLGPROC procedure, LPARAM init_param) {
  return make_dialog(instance, reinterpret_cast<const std::uint8_t*>(dialog_template), k_unsized, owner, procedure,
                     init_param, false);
}

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM init_param) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!find_template(instance, name, data, size)) return nullptr;
  return make_dialog(instance, data, size, owner, procedure, init_param, false);
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  const bool found = change_dialog(dialog, [&](dialog_state& s) {
    s.ended = true;
    s.result = result;
  });
  if (!found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Wakes the modal loop, which may be waiting inside a message sent from another thread.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  const std::optional<dialog_state> s = find_dialog(dialog);
  if (!s || !rect) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  rect->left = scale(rect->left, s->base_x, 4);
  rect->right = scale(rect->right, s->base_x, 4);
  rect->top = scale(rect->top, s->base_y, 8);
  rect->bottom = scale(rect->bottom, s->base_y, 8);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits() { return MAKELONG(k_system_base_x, k_system_base_y); }
