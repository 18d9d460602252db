// The cascade: the style of every element of a window's tree from, in rising order, the user-agent sheet,
// the process-wide master sheets (every document), the window's sheet (its main document only), the sheets
// of the element's own document (its `style` elements and linked sheets in document order, an include's
// joining the including document, a frame's document having its own), the `style` attribute and the
// run-time properties; `!important` and specificity and order as in CSS. Selection stays inside the
// element's document; inherited properties pass from parent to child within a document.
//
// Computed lengths are pixels: `dip` is the view's DPI (the system DPI) over 96, a unitless length is
// pixels, and a negative width or height is 0.
//
// Threading: the master sheets are process-wide and safe from any thread; the rest runs on the view's
// thread. Resolution is pure (no callbacks): binding behaviours is the update's (behavior_binding.h).
#pragma once

#include <optional>
#include <string_view>

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// Reads `text` and appends it to the master sheets of every document.
void append_master_sheet(std::wstring_view text);

// Resolves the view's styles again when anything changed since the last resolution (a mark of the view or
// the state bits of an element); answers whether it did.
bool refresh_styles(view& v);

// The computed length in pixels of a written length ("12", "-10", "12px", "200dip"), or nothing for a value
// that is no such length.
std::optional<double> length_in_pixels(std::wstring_view value, unsigned dpi);

// Visible under the styles: neither `e` nor an ancestor (across frames) is not displayed or has its
// visibility hidden or collapsed.
bool styled_visible(const element& e, const element* stop = nullptr);

}  // namespace plx::htmlayout
