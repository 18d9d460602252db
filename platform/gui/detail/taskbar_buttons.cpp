// Taskbar buttons: the announcement at the first showing and each button's progress in the window table.
#include "platform/gui/detail/taskbar_buttons.h"

#include <algorithm>

#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"

#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/window_objects.h"

namespace plx::platform::detail {

namespace {

// set_taskbar_state stores whatever number it is given. These three matter only to
// set_taskbar_value, which moves a state of 0 or 1 to 2.
constexpr int k_no_progress = 0;     // TBPF_NOPROGRESS
constexpr int k_indeterminate = 1;   // TBPF_INDETERMINATE
constexpr int k_normal = 2;          // TBPF_NORMAL

bool has_button(const created_window& w) { return has_taskbar_button(w.ex_style, w.owner, w.parent); }

bool process_elevated() {
  HANDLE token = nullptr;
  // A token that cannot be opened or queried counts as unelevated, so the announcement is then
  // posted without consulting the window's allowed messages.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

}  // namespace

bool has_taskbar_button(LONG ex_style, HWND owner, HWND parent) {
  if (parent) return false;
  if (ex_style & WS_EX_APPWINDOW) return true;
  return !owner && !(ex_style & WS_EX_TOOLWINDOW);
}

void announce_taskbar_button(HWND window) {
  const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  const bool elevated = process_elevated();
  bool announce = false;
  // Testing and marking happen under one hold of the table's lock, so two threads showing the
  // window at once cannot both announce it.
  change_window(window, [&](created_window& w) {
    if (w.taskbar_announced || w.destroying || !(w.style & WS_VISIBLE) || !has_button(w)) return;
    // The button is made whether the message gets through or not.
    w.taskbar_announced = true;
    // In an elevated process whose window has not allowed the message, the mark is set but nothing
    // is posted. Allowing it later changes nothing, as later showings stop at the mark.
    announce = !elevated || std::find(w.allowed_messages.begin(), w.allowed_messages.end(), message) !=
                                w.allowed_messages.end();
  });
  if (announce && message) PostMessageW(window, message, 0, 0);
}

bool set_taskbar_state(HWND window, int state) {
  bool set = false;
  change_window(window, [&](created_window& w) {
    if (!has_button(w)) return;
    w.taskbar_state = state;
    set = true;
  });
  // change_window does not compare the taskbar fields, so without this call the published record
  // would keep the old progress.
  if (set) republish_window(window);
  return set;
}

bool set_taskbar_value(HWND window, std::uint64_t completed, std::uint64_t total) {
  bool set = false;
  change_window(window, [&](created_window& w) {
    if (!has_button(w)) return;
    w.taskbar_completed = completed;
    w.taskbar_total = total;
    // A value arriving in state 1 makes it 2, while a state of 4 stays 4.
    if (w.taskbar_state == k_no_progress || w.taskbar_state == k_indeterminate) w.taskbar_state = k_normal;
    set = true;
  });
  if (set) republish_window(window);
  return set;
}

}  // namespace plx::platform::detail
