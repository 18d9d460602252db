// Each thread's active, focus and capture windows, and enabling windows.
#include "platform/gui/windows/window_focus.h"

#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/windows/input_routing.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/gui/windows/window_input.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/machine.h"
#include "platform/processes/threads/threads.h"

using namespace plx::platform::detail;

namespace {

// One thread's three windows, each null until set. They are plain handles that keep no window
// alive, so forget_input_state must null them when a window goes away.
struct input_state {
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
};

// Keyed by thread id. An entry appears the first time exchange runs on a thread; the lookups use
// find and add none. The lock guards the map and the fields of each entry.
struct state_table {
  std::mutex lock;
  std::map<DWORD, input_state> threads;
};

// Allocated once and never deleted, so no destructor takes the table away from code that still
// runs while the process ends.
state_table& states() {
  static auto* t = new state_table;
  return *t;
}

// Initialising this constant registers the hook. Once the hook has emptied the table, each query
// answers null until a thread sets something again.
const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    std::lock_guard<std::mutex> g(states().lock);
    states().threads.clear();
  });
  return true;
}();

// Replaces one of the calling thread's windows; answers the one before.
HWND exchange(HWND input_state::*which, HWND window) {
  (void)k_registered;
  // The lock is not recursive and is released on return, before callers send their messages.
  // Handlers of those messages can therefore call back into GetFocus, SetFocus or SetCapture
  // without blocking on it.
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  input_state& s = t.threads[GetCurrentThreadId()];
  const HWND before = s.*which;
  s.*which = window;
  return before;
}

HWND current(HWND input_state::*which) {
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.threads.find(GetCurrentThreadId());
  return it == t.threads.end() ? nullptr : it->second.*which;
}

// A window of the calling thread, else nullopt with `error` set.
std::optional<created_window> own_window(HWND window, DWORD error) {
  // The answer is a snapshot, so later style changes do not show in it. `error` serves only for
  // another thread's window or one being destroyed; a window that exists but was not created here
  // always gives ERROR_ACCESS_DENIED.
  std::optional<created_window> w = find_created_window(window);
  if (!w) {
    SetLastError(IsWindow(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  if (w->thread != GetCurrentThreadId() || w->destroying) {
    SetLastError(error);
    return std::nullopt;
  }
  return w;
}

bool disabled(const created_window& w) { return (w.style & WS_DISABLED) != 0; }

}  // namespace

namespace plx::platform::detail {

HWND activate_window(HWND window, WPARAM how) {
  const std::optional<created_window> w = own_window(window, ERROR_ACCESS_DENIED);
  if (!w) return nullptr;
  const HWND top = root_of(window);
  const std::optional<created_window> t = find_created_window(top);
  // The top-level window decides here: an enabled child inside a disabled top-level window cannot
  // activate it.
  if (!t || disabled(*t)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const HWND before = current(&input_state::active);
  // Activating the active window again sends nothing and leaves both z-order and foreground as
  // they are.
  if (before == top) return before;
  // The old window hears of its loss while GetActiveWindow still answers it.
  if (before) {
    SendMessageW(before, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(before, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  }
  // Recorded before the new window gets its messages. A WM_ACTIVATE handler that calls SetFocus
  // then finds its top-level window already active; otherwise SetFocus would activate it again and
  // recurse.
  exchange(&input_state::active, top);
  // The window becomes the session's foreground only where the foreground rules let this process take it.
  if (may_take_foreground()) take_foreground(top);
  place_in_z_order(top, nullptr, false, true);
  SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(top, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(before));
  // The focus lives in the active window: one that took none (minimised) leaves the thread without focus.
  const HWND focus = current(&input_state::focus);
  // The handlers above may have activated yet another window, whose focus must stay, hence the
  // last test. SetFocus with null activates nothing, so this cannot loop.
  if (focus && focus != top && !IsChild(top, focus) && GetActiveWindow() == top) SetFocus(nullptr);
  return before;
}

void pass_activation_on(HWND window) {
  // Callers need not check first: for a window that is not the calling thread's active one,
  // nothing happens.
  if (current(&input_state::active) != window) return;
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return;
  // The next top-level window of the thread in z-order that can take it, else none.
  for (HWND next : windows_on_desktop(w->desktop)) {
    const std::optional<created_window> n = find_created_window(next);
    if (next == window || !n || n->thread != w->thread || n->destroying) continue;
    if (!(n->style & WS_VISIBLE) || (n->style & (WS_DISABLED | WS_MINIMIZE)) || (n->ex_style & WS_EX_NOACTIVATE)) {
      continue;
    }
    // `window` is still recorded as active here, so activate_window sends it the deactivation
    // messages.
    activate_window(next, WA_ACTIVE);
    return;
  }
  // With no successor the record is cleared before the messages, so their handlers already see no
  // active window.
  exchange(&input_state::active, nullptr);
  SendMessageW(window, WM_NCACTIVATE, FALSE, 0);
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  const HWND focus = current(&input_state::focus);
  if (focus == window || IsChild(window, focus)) SetFocus(nullptr);
}

void forget_input_state(HWND window) {
  {
    // This block ends before drop_foreground, so the table's lock is not held while that function
    // waits for the foreground record's file lock.
    state_table& t = states();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [thread, s] : t.threads) {
      for (HWND input_state::*which : {&input_state::active, &input_state::focus, &input_state::capture}) {
        if (s.*which == window) s.*which = nullptr;
      }
    }
  }
  drop_foreground(window);
}

HWND thread_active(DWORD thread) {
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  // Unlike current, this reads the state of a named thread; one without an entry answers null.
  auto it = t.threads.find(thread);
  return it == t.threads.end() ? nullptr : it->second.active;
}

HWND thread_capture(DWORD thread) {
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.threads.find(thread);
  return it == t.threads.end() ? nullptr : it->second.capture;
}

HWND thread_focus(DWORD thread) {
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.threads.find(thread);
  return it == t.threads.end() ? nullptr : it->second.focus;
}

void post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD time) {
  const std::optional<created_window> w = find_created_window(window);
  // The machine's input reaches only the windows of the session's input desktop.
  if (!w || w->desktop != input_desktop_id()) return;
  // The shared pointer keeps the queue alive while the message is added. Without a queue the input
  // is dropped silently.
  if (const std::shared_ptr<message_queue> q = thread_queue(w->thread)) {
    post_to_queue(*q, MSG{window, message, wparam, lparam, time, cursor_position()});
  }
}

HWND any_capture() {
  state_table& t = states();
  std::lock_guard<std::mutex> g(t.lock);
  // The map is ordered by thread id: if threads 12 and 40 both hold a capture, the window of 12 is
  // answered.
  for (const auto& [thread, s] : t.threads) {
    if (s.capture) return s.capture;
  }
  return nullptr;
}

bool activate_on_press(const MSG& press) {
  const HWND top = root_of(press.hwnd);
  // A press in the active window goes through without WM_MOUSEACTIVATE being sent.
  if (!top || top == GetActiveWindow()) return true;
  // Client presses carry key flags in wParam, so the hit code has to be supplied; non-client
  // presses carry the hit code there already.
  const bool client = press.message == WM_LBUTTONDOWN || press.message == WM_RBUTTONDOWN ||
                      press.message == WM_LBUTTONDBLCLK;
  const WPARAM hit = client ? static_cast<WPARAM>(HTCLIENT) : press.wParam;
  // The low word is the hit code and the high word the message: WM_LBUTTONDOWN (0x0201) on
  // HTCLIENT (1) gives 0x02010001.
  const LRESULT answer = SendMessageW(press.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                      MAKELPARAM(static_cast<int>(hit), static_cast<int>(press.message)));
  if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) {
    if (!(GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) activate_window(top, WA_CLICKACTIVE);
  }
  // Eating is separate from activating: MA_NOACTIVATE activates nothing, yet the press is still
  // delivered.
  return answer != MA_ACTIVATEANDEAT && answer != MA_NOACTIVATEANDEAT;
}

}  // namespace plx::platform::detail

HWND WINAPI SetActiveWindow(HWND window) { return activate_window(window, WA_ACTIVE); }

HWND WINAPI GetActiveWindow() { return current(&input_state::active); }

HWND WINAPI SetFocus(HWND window) {
  const HWND at_call = GetFocus();  // the answer, even when activating moved the focus meanwhile
  if (window) {
    const std::optional<created_window> w = own_window(window, ERROR_ACCESS_DENIED);
    if (!w) return nullptr;
    if (disabled(*w)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // The focus lives in the active window: a window of another top-level window activates that first.
    if (root_of(window) != GetActiveWindow()) {
      activate_window(window, WA_ACTIVE);
      // Activation can be refused, for instance by a disabled top-level window, or a handler may
      // have moved it elsewhere. The focus then stays out of this window.
      if (root_of(window) != GetActiveWindow()) return nullptr;
    }
  }
  // Read again because activation may have set the focus. If A had it and activating T gave it to
  // T, focusing T's child C sends WM_KILLFOCUS to T but answers A.
  const HWND before = current(&input_state::focus);
  if (before == window) return at_call;
  // Recorded first, so GetFocus inside the WM_KILLFOCUS handler already answers the new window.
  exchange(&input_state::focus, window);
  if (before && IsWindow(before)) SendMessageW(before, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // If the WM_KILLFOCUS handler moved the focus, that inner call has sent its own messages, and
  // this window must not be told it has the focus.
  if (window && GetFocus() == window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(before), 0);
  return at_call;
}

HWND WINAPI GetFocus() { return current(&input_state::focus); }

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return FALSE;
  }
  const bool was_disabled = disabled(*w);
  // Nothing changes when the state already matches: enabling an enabled window compares false with
  // false, sends no WM_ENABLE and answers FALSE.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  if (!enable) {
    // What a disabled window held goes first.
    if (GetFocus() == window || IsChild(window, GetFocus())) SetFocus(nullptr);
    if (GetCapture() == window) ReleaseCapture();
  }
  // Works on the live record rather than the snapshot `w`, so style bits changed by the handlers
  // above survive.
  change_window(window, [&](created_window& c) { c.style = enable ? c.style & ~WS_DISABLED : c.style | WS_DISABLED; });
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  // The calls below may set the last error, so it is saved here and put back.
  const DWORD error = GetLastError();
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // A failed style read gives 0, which would look enabled; this check makes an unknown handle
  // answer FALSE.
  const BOOL known = IsWindow(window);
  SetLastError(error);
  return known && !(style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI SetCapture(HWND window) {
  if (!own_window(window, ERROR_ACCESS_DENIED)) return nullptr;
  const HWND before = exchange(&input_state::capture, window);
  // Capturing again with the same window sends nothing. The new capture is already recorded when
  // the old window is told.
  if (before && before != window) SendMessageW(before, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return before;
}

BOOL WINAPI ReleaseCapture() {
  // Clearing before the message means a handler that releases again finds null and causes no
  // second WM_CAPTURECHANGED.
  const HWND before = exchange(&input_state::capture, nullptr);
  if (before) SendMessageW(before, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture() { return current(&input_state::capture); }
