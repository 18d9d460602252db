// The view's layout: the mirror, the engine's document made from it and laid out at the client width, and
// the boxes, hit tests, measures and painting answered from it.
#include "platform/htmlayout/render/page_layout.h"

#include <cairo.h>
#include <litehtml.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "platform/base/wide.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/display/display_settings.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/controls/hosted_controls.h"
#include "platform/htmlayout/events/draw_events.h"
#include "platform/htmlayout/render/page_container.h"
#include "platform/htmlayout/render/page_mirror.h"
#include "platform/htmlayout/render/view_inspector.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout::render {

namespace {

// The engine's own sheet reaches only the wrapper `html` and `body` the parser adds around the mirror and
// `br`, which breaks a line as a block; the mirror's elements carry their whole resolved style.
constexpr const char* k_wrapper_sheet = "html, body { display: block; margin: 0; padding: 0; } br { display: block; }";

void push_children(std::vector<litehtml::element::ptr>& stack, const litehtml::element::ptr& el) {
  for (std::size_t c = 0; c < el->get_children_count(); ++c) stack.push_back(el->get_child(static_cast<int>(c)));
}

// The index in the mirror's element list that an engine element carries; none for the engine's own.
std::optional<std::size_t> mirror_index(const litehtml::element::ptr& el) {
  const char* n = el->get_attr(k_mirror_attribute);
  if (!n) return std::nullopt;
  return static_cast<std::size_t>(std::strtoul(n, nullptr, 10));
}

struct page_state {
  page_container container;  // outlives the document, which deletes its fonts through it
  litehtml::context context;
  std::string html;
  std::vector<element*> elements;
  std::unordered_map<const element*, std::size_t> index;
  std::vector<litehtml::element::ptr> boxes;
  litehtml::document::ptr document;
  int width = -1;
  int height = -1;
  std::optional<std::pair<int, int>> fixed_size;  // set_layout_size, for a view without a window
  unsigned resolutions = 0;                       // the view's style resolutions the mirror saw
  const element* root = nullptr;

  page_state() { context.load_master_stylesheet(k_wrapper_sheet); }
};

// Made at the view's first layout, which also registers the window's inspector.
page_state& state_of(view& v) {
  if (!v.layout) {
    v.layout = std::make_shared<page_state>();
    if (v.window()) register_view_inspector(v);
  }
  return *static_cast<page_state*>(v.layout.get());
}

void find_boxes(page_state& s) {
  s.boxes.assign(s.elements.size(), nullptr);
  if (!s.document || !s.document->root()) return;
  std::vector<litehtml::element::ptr> stack{s.document->root()};
  while (!stack.empty()) {
    litehtml::element::ptr at = std::move(stack.back());
    stack.pop_back();
    if (const auto i = mirror_index(at); i && *i < s.boxes.size()) s.boxes[*i] = at;
    push_children(stack, at);
  }
}

void relayout(page_state& s) {
  if (s.document) s.document->render(std::max(s.width, 0));
}

// The box of the engine's element in document coordinates.
litehtml::position box_of(const litehtml::element::ptr& el, UINT box) {
  litehtml::position p = el->get_placement();
  if (el->get_display() == litehtml::display_inline) {
    // The box around its fragments: the union of its descendants' boxes that the lines placed.
    bool any = false;
    litehtml::position u;
    std::vector<litehtml::element::ptr> stack;
    push_children(stack, el);
    while (!stack.empty()) {
      litehtml::element::ptr at = std::move(stack.back());
      stack.pop_back();
      if (at->get_display() == litehtml::display_inline && at->get_children_count()) {
        push_children(stack, at);
        continue;
      }
      if (at->get_display() == litehtml::display_none || at->skip()) continue;
      const litehtml::position q = at->get_placement();
      if (!any) {
        u = q;
        any = true;
        continue;
      }
      const int l = std::min(u.left(), q.left()), t = std::min(u.top(), q.top());
      const int r = std::max(u.right(), q.right()), b = std::max(u.bottom(), q.bottom());
      u = {l, t, r - l, b - t};
    }
    if (any) p = u;
  }
  auto grow = [&p](const litehtml::margins& m) {
    p.x -= m.left;
    p.y -= m.top;
    p.width += m.left + m.right;
    p.height += m.top + m.bottom;
  };
  const UINT which = box & 0xF0;
  if (which >= HL_PADDING_BOX) grow(el->get_paddings());
  if (which >= HL_BORDER_BOX) grow(el->get_borders());
  if (which >= HL_MARGIN_BOX) grow(el->get_margins());
  return p;
}

RECT rect_of(const litehtml::position& p) { return RECT{p.left(), p.top(), p.right(), p.bottom()}; }

litehtml::element::ptr engine_element(view& v, const element& e) {
  ensure_layout(v);
  page_state& s = state_of(v);
  auto it = s.index.find(&e);
  return it == s.index.end() ? nullptr : s.boxes[it->second];
}

}  // namespace

namespace {

// Lays the view out again when anything changed; a new layout of a changed page marks the window to be
// painted again (not while painting: the paint under way shows it).
bool refresh(view& v, bool invalidate) {
  refresh_styles(v);
  page_state& s = state_of(v);
  RECT client{};
  if (s.fixed_size)
    client = RECT{0, 0, s.fixed_size->first, s.fixed_size->second};
  else
    GetClientRect(v.window(), &client);
  const int width = std::max<int>(0, client.right - client.left);
  const int height = std::max<int>(0, client.bottom - client.top);
  // Every change of the tree, an attribute, a state or a style comes with a new resolution of the styles.
  if (s.document && v.style_resolutions == s.resolutions && v.root() == s.root && width == s.width &&
      height == s.height)
    return false;
  s.resolutions = v.style_resolutions;
  s.root = v.root();
  const unsigned dpi = GetDpiForSystem();
  page_mirror m = v.root() ? mirror_of(*v.root(), dpi) : page_mirror{};
  if (s.document && m.html == s.html && m.elements == s.elements && width == s.width && height == s.height)
    return false;
  s.container.set_client(width, height, dpi);
  const bool same_page = s.document && m.html == s.html && m.elements == s.elements;
  s.width = width;
  s.height = height;
  if (!same_page) {
    s.document.reset();
    s.html = std::move(m.html);
    s.elements = std::move(m.elements);
    s.index.clear();
    for (std::size_t i = 0; i < s.elements.size(); ++i) s.index.emplace(s.elements[i], i);
    if (!s.elements.empty()) s.document = litehtml::document::createFromUTF8(s.html.c_str(), &s.container, &s.context);
    find_boxes(s);
  }
  relayout(s);
  if (invalidate && v.window()) InvalidateRect(v.window(), nullptr, FALSE);
  place_hosted_controls(v);
  return true;
}

// The page's part within `area` (client coordinates) on white, into `surface` whose origin is the area's.
void draw_page(page_state& s, cairo_surface_t* surface, const RECT& area) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (s.document) {
    const litehtml::position clip{area.left, area.top, area.right - area.left, area.bottom - area.top};
    cairo_translate(cr, -area.left, -area.top);
    s.document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace

bool ensure_layout(view& v) { return refresh(v, true); }

void set_layout_size(view& v, int width, int height) {
  state_of(v).fixed_size = std::pair{std::max(width, 0), std::max(height, 0)};
}

void paint_into(view& v, cairo_surface_t* surface) {
  refresh(v, false);
  draw_page(state_of(v), surface,
            RECT{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
}

std::optional<RECT> element_box(view& v, const element& e, UINT box) {
  litehtml::element::ptr el = engine_element(v, e);
  if (!el) return std::nullopt;
  return rect_of(box_of(el, box));
}

element* element_at(view& v, POINT point) {
  ensure_layout(v);
  page_state& s = state_of(v);
  if (!s.document || !s.document->root()) return nullptr;
  litehtml::element::ptr at = s.document->root()->get_element_by_point(point.x, point.y, point.x, point.y);
  // The engine answers the deepest box it placed there (a text run among them); ours is its nearest mirrored
  // ancestor whose border box holds the point.
  for (; at; at = at->parent()) {
    const auto i = mirror_index(at);
    if (!i || *i >= s.elements.size()) continue;
    const litehtml::position b = box_of(at, HL_BORDER_BOX);
    if (point.x >= b.left() && point.x < b.right() && point.y >= b.top() && point.y < b.bottom())
      return s.elements[*i];
  }
  return nullptr;
}

void paint(view& v, HDC dc, const RECT& dirty) {
  refresh(v, false);
  page_state& s = state_of(v);
  const int w = dirty.right - dirty.left;
  const int h = dirty.bottom - dirty.top;
  if (w <= 0 || h <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down, as cairo's rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits), CAIRO_FORMAT_RGB24, w, h, w * 4);
  draw_page(s, surface, dirty);
  cairo_surface_destroy(surface);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, dirty.left, dirty.top, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  raise_draw_events(v, dc, dirty);
}

void set_image(view& v, const std::wstring& url, const std::string& bytes) {
  page_state& s = state_of(v);
  s.container.set_image(platform::to_utf8(url), bytes);
  s.document.reset();  // the same mirror, laid out again with the image's size
}

int document_min_width(view& v) {
  ensure_layout(v);
  page_state& s = state_of(v);
  if (!s.document) return 0;
  const int min = s.document->render(1);
  relayout(s);
  return min;
}

int document_height_at(view& v, int width) {
  ensure_layout(v);
  page_state& s = state_of(v);
  if (!s.document) return 0;
  s.document->render(std::max(width, 0));
  const int height = s.document->height();
  relayout(s);
  return height;
}

namespace {

// A document of `e`'s subtree alone, for measures that the rest of the page must not touch (floats of other
// elements, a containing block's width).
struct measure_page {
  page_container container;
  litehtml::context context;
  litehtml::document::ptr document;
  litehtml::element::ptr el;
};

std::unique_ptr<measure_page> measure_page_of(view& v, const element& e) {
  ensure_layout(v);
  const page_state& s = state_of(v);
  if (!s.index.count(&e) || !s.boxes[s.index.at(&e)]) return nullptr;
  const unsigned dpi = GetDpiForSystem();
  page_mirror m = mirror_of(const_cast<element&>(e), dpi);
  auto page = std::make_unique<measure_page>();
  page->context.load_master_stylesheet(k_wrapper_sheet);
  page->container.set_client(std::max(s.width, 0), std::max(s.height, 0), dpi);
  page->document = litehtml::document::createFromUTF8(m.html.c_str(), &page->container, &page->context);
  if (page->document && page->document->root()) {
    std::vector<litehtml::element::ptr> stack{page->document->root()};
    while (!stack.empty() && !page->el) {
      litehtml::element::ptr at = std::move(stack.back());
      stack.pop_back();
      if (mirror_index(at)) page->el = at;
      push_children(stack, at);
    }
  }
  if (!page->el) return nullptr;
  return page;
}

}  // namespace

std::optional<intrinsic_widths> element_intrinsic_widths(view& v, const element& e) {
  std::unique_ptr<measure_page> page = measure_page_of(v, e);
  if (!page) return std::nullopt;
  const litehtml::element::ptr& el = page->el;
  const int margins = el->get_margins().width();
  intrinsic_widths out;
  out.min = page->document->render(1) - margins;
  out.max = page->document->render(k_max_layout_width) - margins;
  // A container that holds floats answers the width it was given: its block children's widths summed
  // instead, each at its own max-content.
  const int edges = el->get_paddings().width() + el->get_borders().width();
  if (out.max >= k_max_layout_width - edges - margins) {
    int sum = edges;
    for (std::size_t c = 0; c < el->get_children_count(); ++c)
      sum += el->get_child(static_cast<int>(c))->render(0, 0, k_max_layout_width);
    out.max = sum;
  }
  out.min = std::max(out.min, 0);
  out.max = std::max(out.max, out.min);
  return out;
}

std::optional<int> element_height_at(view& v, const element& e, int width) {
  std::unique_ptr<measure_page> page = measure_page_of(v, e);
  if (!page) return std::nullopt;
  page->document->render(std::max(width, 0) + page->el->get_margins().width());
  return page->el->height() - page->el->get_margins().height();
}

std::optional<extent> content_size(view& v, const element& e) {
  litehtml::element::ptr el = engine_element(v, e);
  if (!el) return std::nullopt;
  const litehtml::position own = box_of(el, HL_BORDER_BOX);
  int right = own.right(), bottom = own.bottom();
  std::vector<litehtml::element::ptr> stack{el};
  while (!stack.empty()) {
    litehtml::element::ptr at = std::move(stack.back());
    stack.pop_back();
    const litehtml::position p = at->get_placement();
    right = std::max(right, p.right() + at->get_paddings().right + at->get_borders().right);
    bottom = std::max(bottom, p.bottom() + at->get_paddings().bottom + at->get_borders().bottom);
    push_children(stack, at);
  }
  return extent{right - own.left(), bottom - own.top()};
}

}  // namespace plx::htmlayout::render
