// The window messages the layout answers for a view's window: painting (WM_PAINT, WM_PRINTCLIENT), the
// background (WM_ERASEBKGND: the page paints every pixel, so nothing is erased) and a new size (WM_SIZE:
// laid out again at the client width and painted again).
//
// Threading: the view's window thread.
#pragma once

#include "platform/base/types.h"

namespace plx::htmlayout {

class view;

namespace render {

// True when `message` is one of the above and was handled; `result` is then the window procedure's answer.
bool handle_view_message(view& v, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace render
}  // namespace plx::htmlayout
