// The setup's animated notification-area icon: one at most per process, owned by a process-wide pointer. It
// shows while an installation runs with its progress hidden, cycles its 16 frames (icons 201 to 216) back and
// forth on a 100 ms thread timer, and is removed by a click (the setup window), by the end of the progress
// page, or by install variant 3.
//
// Threading: GUI thread only (the timer is a thread timer of that thread).
#pragma once

#include "platform/windows.h"

namespace setup_tray {

inline constexpr UINT kIconId = 13001;
inline constexpr UINT kCallbackMessage = 13002;

// Adds the icon owned by `owner` (the setup window) unless one exists; true when it exists afterwards.
bool Create(HWND owner);
bool Exists();
// Stops the animation, deletes the icon and frees the frames; nothing when none exists.
void Remove();

}  // namespace setup_tray
