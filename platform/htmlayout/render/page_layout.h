// A view's layout and picture: the boxes the page's elements take and the painting of the page, made by the
// render back end from a mirror of the view's tree. This header is the one interface the rest of the library
// uses; only the back end's own files include litehtml.
//
// The layout is brought up to date lazily: a query, a paint or a commit first resolves the styles and
// rebuilds the mirror when the tree, a state, an attribute or a style changed, then lays it out at the
// view's client width. Every call below does that first.
//
// Threading: a view's layout belongs to the view's window thread, as the view does.
#pragma once

#include <optional>

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/gdi/gdi.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plx::htmlayout {

class element;
class view;

namespace render {

// Lays the view out again if anything changed since the last layout; true when a new layout was made.
bool ensure_layout(view& v);

// The box of `e` (HL_CONTENT_BOX, HL_PADDING_BOX, HL_BORDER_BOX or HL_MARGIN_BOX of platform/htmlayout.h) in
// the view's client coordinates; none when `e` has no box (not displayed, collapsed, not in a laid-out
// document). An inline element answers the box around its fragments; an element of a frame's document
// answers in the coordinates of the window that shows the frame.
std::optional<RECT> element_box(view& v, const element& e, UINT box);

// The deepest element whose border box holds `point` (client coordinates), through frames into their
// documents; null when no element does.
element* element_at(view& v, POINT point);

// Paints the page's part within `dirty` (client coordinates) into `dc`.
void paint(view& v, HDC dc, const RECT& dirty);

// Without a window (benchmarks, fuzz targets): lays `v` out at this size from now on, in place of its window's
// client area, and paints the whole page into a cairo image surface (the page's origin at its top-left).
void set_layout_size(view& v, int width, int height);
void paint_into(view& v, cairo_surface_t* surface);

// Hands the bytes loaded for an image URL (as an `img` element's `src` names it) to the view's layout, which
// draws PNG images and lays the page out again with their sizes; other formats take no size and draw nothing.
void set_image(view& v, const std::wstring& url, const std::string& bytes);

// Measures for the layout queries, in pixels. The document's min-content width and its height laid out at
// `width` (the view is laid out at its client width again afterwards). Widths past k_max_layout_width are
// laid out at it: it stands for an unbounded width.
constexpr int k_max_layout_width = 1 << 20;
int document_min_width(view& v);
int document_height_at(view& v, int width);
// Min- and max-content widths of `e`'s border box, and its border-box height laid out in `width`, each
// measured on `e` alone (its resolved style, apart from the rest of the page); none when `e` has no box.
struct intrinsic_widths {
  int min = 0;
  int max = 0;
};
std::optional<intrinsic_widths> element_intrinsic_widths(view& v, const element& e);
std::optional<int> element_height_at(view& v, const element& e, int width);
// The size of what `e` holds: its border box grown to its descendants' boxes.
struct extent {
  int width = 0;
  int height = 0;
};
std::optional<extent> content_size(view& v, const element& e);

}  // namespace render
}  // namespace plx::htmlayout
