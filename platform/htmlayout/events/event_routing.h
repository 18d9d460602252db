// Event routing over a window's tree: behaviour events sink from the root to the target through every
// element's handlers whose mask holds the group, then bubble back to the root, then reach the window's
// handlers; the first handler answering TRUE ends the route. Method calls and timer events go to one
// element's handlers in attach order (then, for methods, the window's). Handlers may change the tree while an
// event travels: the path is held, a deleted element gets nothing more, and a handler detached on the way is
// not called.
//
// Threading: the thread of the elements' window.
#pragma once

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// Calls the handlers of `e` (a copy of the list; each still attached when its turn comes) for `group`;
// answers whether one answered TRUE. The calls stop once `e`, or the event's `target` when given, is deleted.
bool call_handlers(element& e, UINT group, void* params, const element* target = nullptr);
bool call_window_handlers(view& v, UINT group, void* params, element* e);

// Routes an event of `group` whose record `params` holds its code in `code`: sinking (HL_SINKING set) from the
// window's handlers through the root to the target, bubbling back to the root and the window's handlers; a
// handler answering TRUE ends it, and the window's handlers then hear it once more with HL_HANDLED (unless one
// of them ended it). Answers whether it was handled.
bool route_event(element& target, UINT group, UINT& code, void* params);
// Routes a behaviour event; answers whether it was handled. A click nobody handled then runs the target's
// `click!` script (styles/css_script.h).
bool route_behavior_event(element& target, UINT code, element* source, UINT_PTR reason);
// A method call: the element's handlers, then the window's.
bool route_method_call(element& e, HL_METHOD_PARAMS* params);

// Attaches and detaches one handler, telling it (attached / detached).
void attach_handler(element& e, const handler_entry& h);
bool detach_handler(element& e, const handler_entry& h);
// Detaches every handler of `e` and its descendants, deepest first, as the elements leave for good.
void detach_all_handlers(element& e);

// Drops the content of `e` for good (a replacement or a reload): handlers detached deepest first, the
// elements out of the view and marked deleted, then released.
void drop_content(element& e);

// Whether `e` and all its ancestors are enabled (the disabled state or attribute on none), and visible (none
// is not displayed or has its visibility hidden or collapsed, the styles resolved first when they changed);
// visibility judged below `stop` only, when given (an option in a drop-down's closed popup).
bool is_enabled(const element& e);
bool is_visible(const element& e, const element* stop = nullptr);

}  // namespace plx::htmlayout
