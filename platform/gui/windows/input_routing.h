// What the input files and the activation file need of each other: each thread's focus, the window this
// process made foreground, and queuing an input message to a window's thread.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/window_messages.h"

namespace plx::platform::detail {

// The focus window of a thread of this process, or NULL.
HWND thread_focus(DWORD thread);
// The top-level window this process activated last while it is still there, else NULL.
HWND process_foreground();
// Queues an input message for `window`'s thread, stamped with `time` and the cursor position.
void post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD time);

}  // namespace plx::platform::detail
