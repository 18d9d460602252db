// Hosted controls: a `widget` whose `type` names no built-in control is a place for a window of the host.
// After each new layout the view offers every such element in its document that it has not offered yet to
// the window's callback (create control; when the callback answers a child window, control created), keeps
// each window it got at its element's content box (hidden while the element has no box), and tells the
// callback of each element that left the document or stopped being hosted (destroy control), destroying the
// window unless the callback took it. When the view goes, every window it keeps is told of the same way.
//
// Threading: the window's thread; the callback may change the tree, and a change made during placing is
// placed by the next layout.
#pragma once

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// Whether `e` is a hosted control (a `widget` whose non-empty `type` names no built-in control).
bool is_hosted_control(const element& e);
// The hook the layout calls after each new layout.
void place_hosted_controls(view& v);
// Destroy control for every element the view offered, as the view's window goes.
void destroy_hosted_controls(view& v);

}  // namespace plx::htmlayout
