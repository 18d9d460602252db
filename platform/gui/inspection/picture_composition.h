// Composing a window's picture of this process from the surfaces GDI keeps
// (platform/gui/detail/window_surfaces.h): the window's client surface at the client area's place, its frame
// surface around it (a plain frame colour where no frame was drawn at the window's size), then its visible children bottom to top at their places, clipped to the client area, every pixel cut by
// the regions of the window and of the windows it lies in.
//
// Thread safety: any thread; paint_and_compose waits for the window's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/inspection/window_pictures.h"

namespace plx::platform::detail {

// What a window of this process shows now, running nothing; false when `window` names none.
bool compose_window(HWND window, picture& out);
// The window's thread runs the pending paint of the window and its children (WM_NCPAINT for a shown window
// whose frame was not drawn at its size, then WM_PAINT), then composes; when it has not
// within 5 machine seconds, the surfaces as last painted. False when `window` names none.
bool paint_and_compose(HWND window, picture& out);
// A window of this process ended a paint: the picture of its top-level window as painted now is kept for
// other processes (platform/gui/detail/session_windows.h).
void note_painted(HWND window);

}  // namespace plx::platform::detail
