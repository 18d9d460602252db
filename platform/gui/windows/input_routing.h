// What the input files and the activation file need of each other: each thread's focus and queuing an input
// message to a window's thread.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/messages/window_messages.h"

namespace plx::platform::detail {

// The focus window of a thread of this process, or NULL.
HWND thread_focus(DWORD thread);
// The active and the capture window of a thread of this process, or NULL.
HWND thread_active(DWORD thread);
HWND thread_capture(DWORD thread);
// Queues an input message for `window`'s thread, stamped with `time` and the cursor position.
void post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD time);
// The capture window of any thread of this process, or NULL.
HWND any_capture();
// On the window's thread, as it retrieves a press: WM_MOUSEACTIVATE and the activation it asks for; false
// when the press is eaten.
bool activate_on_press(const MSG& press);
// Whether a key is held as input happened (GetAsyncKeyState's high bit, without its side effect).
bool key_held(BYTE vk);
// A mouse button (VK_LBUTTON, VK_RBUTTON) went down or up.
void press_button(BYTE vk, bool down);

}  // namespace plx::platform::detail
