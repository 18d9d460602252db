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
// What the setup window broadcasts to the page behaviours after a click on the icon.
inline constexpr UINT kShowProgressCode = 13003;
inline constexpr UINT kFirstFrameIcon = 201;
inline constexpr int kFrameCount = 16;
inline constexpr UINT kFramePeriodMs = 100;
// The tip's text: string 1808 with the display name, cut to this many characters.
inline constexpr UINT kTipStringId = 1808;
inline constexpr std::size_t kTipLength = 127;

// Adds the icon owned by `owner` (the setup window) unless one exists; true when it exists afterwards.
bool Create(HWND owner);
bool Exists();
// Stops the animation, deletes the icon and frees the frames; nothing when none exists.
void Remove();

// The animation step (the thread timer's procedure): the next frame, back and forth; install variant 3 then
// removes the icon and hides the progress.
void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// The animation timer's id and the frame shown (0 and -1 without an icon).
UINT_PTR TimerId();
int CurrentFrame();

}  // namespace setup_tray
