// Builds elements from page text: a whole document (an implied `html` root only when the text has none; no
// implied `head`, `body` or `tbody`) or a fragment for an element's content (its `html`, `head` and `body`
// wrappers dropped, their children kept). An end tag closes the nearest open element of its name and an
// unmatched one is ignored; content nested deeper than k_max_depth is appended to the element at that depth.
// Any bytes give a tree.
//
// Threading: pure; the elements built belong to the caller.
#pragma once

#include <string>
#include <string_view>

#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

// The document's root, with one reference for the caller, for a root that will stand at `depth` in its
// window's tree (a frame's document below the frame). Text with a UTF-8 or UTF-16LE byte-order mark is read
// as such; other text as UTF-8.
element* parse_document(std::string_view bytes, std::size_t depth = 0);
// Appends the fragment's content to `parent`, whose depth in its tree is `depth`.
void parse_fragment(std::string_view bytes, element* parent, std::size_t depth);
// The page text as UTF-8, whatever its byte-order mark.
std::string page_text(std::string_view bytes);

}  // namespace plx::htmlayout
