// The mirror of a view's tree: the page as HTML text for the layout engine, every element that takes a box
// written with its computed style (our cascade's winners, `dip` turned into pixels) as its style attribute
// and a number that names it, so that the engine's boxes are found again for our elements.
//
// Tags are written with a prefix (except `img` and `br`, whose drawing the engine owns) so that the HTML
// parser keeps the tree exactly as it is: no implied `tbody`, no `p` closed by a block, no frame dropped. A
// frame's document is written inside the frame element, which gives it the frame's box as its client area;
// style sheets stay apart because the styles written are already resolved per document. Elements not
// displayed or collapsed are left out: they take no box. A first child's top margin stays inside its parent
// (an empty block is written before it), as the engine's bottom margins do: margins do not collapse through
// parents.
//
// Threading: the view's thread.
#pragma once

#include <string>
#include <vector>

namespace plx::htmlayout {

class element;

namespace render {

constexpr const char* k_mirror_attribute = "data-plx";

struct page_mirror {
  std::string html;                // UTF-8
  std::vector<element*> elements;  // by the number written; valid while the tree is unchanged
};

// The mirror of the document under `root`; `dpi` turns `dip` lengths inside values into pixels.
page_mirror mirror_of(element& root, unsigned dpi);

// `value` with every "<number>dip" replaced by its pixels at `dpi`.
std::wstring dips_to_pixels(std::wstring_view value, unsigned dpi);

}  // namespace render
}  // namespace plx::htmlayout
