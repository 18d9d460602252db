// What the desktops (desktops.cpp) and the windows on them (the window and message files) need of each other.
// A window belongs to the desktop its thread was on when it was created; a thread that owns windows cannot
// move to another desktop, and a desktop some thread is on cannot be closed by that thread.
//
// Thread safety: both may be called from any thread, without locks of either side held.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plx::platform::detail {

// The desktop the calling thread is on, as a machine-wide identity: 0 for its session's "Default" desktop,
// a unique non-zero value for any other desktop. Answered by the desktops.
std::uint64_t current_thread_desktop();

// The identity of the calling process's session's input desktop, as current_thread_desktop() gives
// identities: 0 while "Default" is the input desktop. Answered by the desktops.
std::uint64_t input_desktop_id();

// Whether thread `thread_id` of this process owns any window that was not destroyed. Answered by the windows.
bool thread_owns_windows(DWORD thread_id);

}  // namespace plx::platform::detail
