// The taskbar's buttons, as far as the machine keeps them: a top-level window of this process has one unless
// it is owned or a tool window (WS_EX_APPWINDOW gives an owned one a button all the same). At its first showing
// the window is posted the registered message "TaskbarButtonCreated", once in its life, as the shell does when
// it adds the button. The shell runs unelevated: a window of an elevated process gets the message only when its
// message filter lets it in (ChangeWindowMessageFilterEx), and otherwise never, as on Windows. Each button's progress (ITaskbarList3's state and value) is kept in the window table and
// published with the window's record, where other processes (the machine tool's "taskbar") read it.
//
// Thread safety: any thread; none of these calls a window procedure.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::platform::detail {

// Whether a window of these styles and owner has a taskbar button.
bool has_taskbar_button(LONG ex_style, HWND owner, HWND parent);
// `window` has just become visible: posts "TaskbarButtonCreated" if it has a button that was never announced.
void announce_taskbar_button(HWND window);
// Sets the progress state (TBPF_*) or value of a window of this process that has a button, and publishes it;
// false when `window` names no such window. A value shown while there is no progress, or an indeterminate
// one, makes the state normal, as the taskbar does.
bool set_taskbar_state(HWND window, int state);
bool set_taskbar_value(HWND window, std::uint64_t completed, std::uint64_t total);

}  // namespace plx::platform::detail
