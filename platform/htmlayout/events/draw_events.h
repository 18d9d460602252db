// Draw events: once a view's page is painted, each element whose handlers take HANDLE_DRAW and whose border
// box meets the painted area gets DRAW_FOREGROUND with the paint's device context and that box in view
// coordinates, in document order across frames, so that what a handler draws lands on top of the page
// (and a later element's drawing on top of an earlier one's). Elements without a box or not visible get
// none. Handlers may change the tree while the events go out.
//
// Threading: the window's thread, during its paint.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

void raise_draw_events(view& v, HDC dc, const RECT& painted);

}  // namespace plx::htmlayout
