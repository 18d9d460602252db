// The inspector of a view's window (platform/gui/inspection/window_inspectors.h): the description is the
// tree, one element a line in document order through frames, indented by depth, with its tag, id, classes,
// state bits, behaviours, access key ("accesskey=N"), own text (quoted, white space collapsed) and border box
// in view coordinates; a query is a CSS selector, located at the border box of the first element it finds (in
// document order, across frames).
//
// Threading: registered and answered on the view's window thread.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

namespace plx::htmlayout {

class view;

namespace render {

// Registers the inspector of `v`'s window (once per view; later calls change nothing).
void register_view_inspector(view& v);

std::wstring describe_view(view& v);
std::optional<RECT> locate_in_view(view& v, const std::wstring& selector);

}  // namespace render
}  // namespace plx::htmlayout
