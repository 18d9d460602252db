// The container's fonts, text and drawing.
#include "platform/htmlayout/render/page_container.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/base/wide.h"
#include "platform/gui/detail/text_engine.h"

namespace plx::htmlayout::render {

namespace {

using platform::detail::text_request;

// cairo's largest image surface side.
constexpr LONG kMaxSurfaceSide = 32767;

// What a litehtml font handle points to: create_font allocates it, the text functions cast the
// handle back, and delete_font frees it. The decoration and the ascent and descent are kept so
// that draw_text can place the baseline and its lines without measuring the font again.
struct page_font {
  LOGFONTW face{};
  unsigned decoration = 0;
  int ascent = 0;
  int descent = 0;
};

// The first family of a CSS font-family list, without quotes.
std::wstring first_family(const char* list) {
  // Cuts at the first comma, then drops quotes and outer spaces: "'Open Sans', serif" gives "Open
  // Sans". A null or blank list gives an empty name.
  std::string family = list ? list : "";
  family = family.substr(0, family.find(','));
  family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
  family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
  const auto first = family.find_first_not_of(' ');
  const auto last = family.find_last_not_of(' ');
  return platform::from_utf8(first == std::string::npos ? "" : family.substr(first, last - first + 1));
}

// Measuring and rendering both build their request here, so widths agree with what is drawn.
text_request request_of(const page_font& f, const char* text) {
  text_request r;
  r.font = f.face;
  r.text = platform::from_utf8(text ? text : "");
  return r;
}

// Cairo takes channels from 0 to 1, so 255 becomes 1.0. The source colour stays set until the next
// change or cairo_restore.
void set_color(cairo_t* cr, const litehtml::web_color& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Read position in PNG bytes that stay with the caller; it has to live only as long as the
// decoding call.
struct png_reader {
  const std::string* bytes;
  std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<png_reader*>(closure);
  // The position never passes the size, so the subtraction cannot wrap. A short read is an error,
  // as cairo expects exactly the requested length.
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The map owns one reference to each surface.
page_container::~page_container() {
  for (auto& [url, surface] : images_) cairo_surface_destroy(surface);
}

// Decodes first and replaces afterwards, so bytes that are no valid PNG leave an earlier image for
// the same address in place.
void page_container::set_image(const std::string& url, const std::string& png_bytes) {
  png_reader reader{&png_bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&read_png, &reader);
  // Cairo reports failure through an error surface rather than null, and that too may be
  // destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  if (auto it = images_.find(url); it != images_.end()) cairo_surface_destroy(it->second);
  images_[url] = s;
}

// The surface stays owned by the map: callers must not destroy it, and it may go away when
// set_image replaces it.
cairo_surface_t* page_container::image(const std::string& url) const {
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : it->second;
}

litehtml::uint_ptr page_container::create_font(const litehtml::tchar_t* face, int size, int weight,
                                               litehtml::font_style italic, unsigned int decoration,
                                               litehtml::font_metrics* fm) {
  auto* f = new page_font;
  // A negative lfHeight asks for the em size instead of the cell height. The lower bound of 1
  // avoids 0, which would mean a default size.
  f->face.lfHeight = -std::clamp(size, 1, 2048);
  f->face.lfWeight = std::clamp(weight, 100, 1000);
  f->face.lfItalic = italic == litehtml::fontStyleItalic;
  // Leaves room for the terminating null, which the zeroed face already provides.
  const std::wstring family = first_family(face).substr(0, LF_FACESIZE - 1);
  std::copy(family.begin(), family.end(), f->face.lfFaceName);
  f->decoration = decoration;
  const platform::detail::font_metrics m = platform::detail::measure_font(f->face);
  f->ascent = m.ascent;
  f->descent = m.descent;
  if (fm) {
    fm->ascent = m.ascent;
    fm->descent = m.descent;
    fm->height = m.height;
    // Half the em stands in for a measured x-height.
    fm->x_height = m.em / 2;
    // Spaces must be drawn for decorated text, or an underline would break between words.
    fm->draw_spaces = decoration != 0;
  }
  return reinterpret_cast<litehtml::uint_ptr>(f);
}

// The cast must name the type create_font allocated; deleting a null handle does nothing.
void page_container::delete_font(litehtml::uint_ptr font) { delete reinterpret_cast<page_font*>(font); }

int page_container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  if (!font || !text || !*text) return 0;
  return platform::detail::measure_text(request_of(*reinterpret_cast<page_font*>(font), text)).width;
}

void page_container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                               litehtml::web_color color, const litehtml::position& pos) {
  if (!font || !text || !*text) return;
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  const page_font& f = *reinterpret_cast<page_font*>(font);
  const text_request r = request_of(f, text);
  const platform::detail::text_box box = platform::detail::measure_text(r);
  if (box.width <= 0 || box.height <= 0) return;
  // With a bottom of 40, a descent of 4 and a box baseline of 15, the baseline lies at 36 and the
  // box begins at 21.
  const int baseline = pos.bottom() - f.descent;
  const int top = baseline - box.baseline;
  // Saves the cairo state, so each way out from here on must restore it.
  begin(cr);
  // Only the part of the run inside the clip is rendered: a run can be far wider than any surface cairo makes
  // (a word of thousands of characters), and what lies outside the clip is never seen.
  double clip_left, clip_top, clip_right, clip_bottom;
  cairo_clip_extents(cr, &clip_left, &clip_top, &clip_right, &clip_bottom);
  // The clip is translated into the run's own coordinates: with the run at x 10 and the clip
  // starting at 110, rendering starts 100 pixels into the run.
  RECT area{std::max(0, static_cast<int>(std::floor(clip_left)) - pos.left()),
            std::max(0, static_cast<int>(std::floor(clip_top)) - top),
            std::min(box.width, static_cast<int>(std::ceil(clip_right)) - pos.left()),
            std::min(box.height, static_cast<int>(std::ceil(clip_bottom)) - top)};
  // Caps both sides at what an image surface can hold.
  area.right = std::min<LONG>(area.right, area.left + kMaxSurfaceSide);
  area.bottom = std::min<LONG>(area.bottom, area.top + kMaxSurfaceSide);
  // Nothing of the run lies inside the clip.
  if (area.right <= area.left || area.bottom <= area.top) {
    cairo_restore(cr);
    return;
  }
  const platform::detail::text_mask mask = platform::detail::render_text(r, area);
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
  if (cairo_surface_status(a8) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(a8);
    cairo_restore(cr);
    return;
  }
  // Cairo requires a flush before its pixels are touched directly and cairo_surface_mark_dirty
  // afterwards.
  cairo_surface_flush(a8);
  unsigned char* rows = cairo_image_surface_get_data(a8);
  const int stride = cairo_image_surface_get_stride(a8);
  // Copied row by row, because cairo picks its own stride, which may differ from the mask's.
  for (int y = 0; y < mask.height; ++y)
    std::memcpy(rows + y * stride, mask.coverage.data() + y * mask.stride, static_cast<std::size_t>(mask.width));
  cairo_surface_mark_dirty(a8);
  set_color(cr, color);
  // The area's offset is added back, so the cut-out part lands where it belongs in the whole run.
  cairo_mask_surface(cr, a8, pos.left() + area.left, top + area.top);
  // Integer division: an ascent of 15 gives a line of 1 pixel, 30 gives 2, and small fonts still
  // get 1.
  const double line = std::max(1, f.ascent / 12);
  // Spans the whole run rather than the rendered part; cairo clips the rest.
  auto rule = [&](int y) {
    cairo_rectangle(cr, pos.left(), y, box.width, line);
    cairo_fill(cr);
  };
  if (f.decoration & litehtml::font_decoration_underline) rule(baseline + 1);
  if (f.decoration & litehtml::font_decoration_linethrough) rule(baseline - f.ascent / 3);
  if (f.decoration & litehtml::font_decoration_overline) rule(baseline - f.ascent);
  cairo_restore(cr);
  cairo_surface_destroy(a8);
}

void page_container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  begin(cr);
  set_color(cr, marker.color);
  const litehtml::position& p = marker.pos;
  if (marker.marker_type == litehtml::list_style_type_square) {
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
  } else {
    // The smaller side sets the radius, so the dot fits a box that is not square. The end angle is
    // just over a full turn, which closes the circle.
    cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::min(p.width, p.height) / 2.0, 0, 6.2832);
  }
  // The circle marker is an outline; the other types are filled.
  if (marker.marker_type == litehtml::list_style_type_circle) {
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// An image that has not been stored has size 0 by 0.
void page_container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz) {
  cairo_surface_t* s = src ? image(src) : nullptr;
  sz.width = s ? cairo_image_surface_get_width(s) : 0;
  sz.height = s ? cairo_image_surface_get_height(s) : 0;
}

void page_container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  begin(cr);
  const litehtml::position& clip = bg.clip_box;
  // Everything below paints without bounds of its own or in tiles, so this clip is what keeps it
  // inside the box.
  cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
  cairo_clip(cr);
  if (bg.color.alpha) {
    set_color(cr, bg.color);
    cairo_paint(cr);
  }
  if (cairo_surface_t* s = bg.image.empty() ? nullptr : image(bg.image)) {
    // A size that is not positive falls back to the image's own.
    const int w = bg.image_size.width > 0 ? bg.image_size.width : cairo_image_surface_get_width(s);
    const int h = bg.image_size.height > 0 ? bg.image_size.height : cairo_image_surface_get_height(s);
    // Moved before scaling, so the position counts in page pixels and not in scaled image pixels.
    cairo_translate(cr, bg.position_x, bg.position_y);
    // A 16-pixel image shown 32 wide is scaled by 2. The lower bound of 1 prevents division by
    // zero.
    cairo_scale(cr, static_cast<double>(w) / std::max(1, cairo_image_surface_get_width(s)),
                static_cast<double>(h) / std::max(1, cairo_image_surface_get_height(s)));
    cairo_set_source_surface(cr, s, 0, 0);
    if (bg.repeat == litehtml::background_repeat_no_repeat) {
      // Given in the image's own pixels, as the scale is already in force.
      cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
      cairo_fill(cr);
    } else {
      // Tiles start at the position set above and extend in all directions up to the clip.
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
      cairo_paint(cr);
    }
  }
  cairo_restore(cr);
}

void page_container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                                  bool) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  begin(cr);
  // Every visible style is drawn solid.
  auto side = [&](const litehtml::border& s, double x, double y, double w, double h) {
    if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden) return;
    set_color(cr, s.color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
  // The left and right sides come last and run the full height, so they cover the corners where
  // colours differ.
  side(b.top, p.x, p.y, p.width, b.top.width);
  side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
  side(b.left, p.x, p.y, b.left.width, p.height);
  side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
  cairo_restore(cr);
}

void page_container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  // The cast to unsigned char is needed because toupper and tolower are undefined for negative
  // values, which bytes of UTF-8 text can be.
  if (tt == litehtml::text_transform_uppercase)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (tt == litehtml::text_transform_lowercase)
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tt == litehtml::text_transform_capitalize && !text.empty())
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Only recorded here; it takes effect when the next drawing call runs begin(). Corner radii are
// ignored.
void page_container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  clips_.push_back(pos);
}

void page_container::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

// Opens a drawing call by saving the state and applying the recorded clips. Each cairo_clip
// intersects with the one before, so nested clips can only shrink the area. The caller must end
// with cairo_restore, or the clips would stay on the context.
void page_container::begin(cairo_t* cr) const {
  cairo_save(cr);
  for (const litehtml::position& c : clips_) {
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    cairo_clip(cr);
  }
}

void page_container::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  // The device is reported as large as the page area, so width and device-width queries give the
  // same result.
  media.width = media.device_width = width_;
  media.height = media.device_height = height_;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = static_cast<int>(dpi_);
}

}  // namespace plx::htmlayout::render
