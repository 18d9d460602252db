// Pens, lines, rectangles and rectangle fills.
#include "platform/gui/gdi/gdi_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/gui/detail/gdi_objects.h"

using namespace plx::platform::detail;

namespace {

using drawing = dc_target;

// The selected pen; the stock black pen when it was deleted meanwhile.
pen_object selected_pen(const dc_object& dc) {
  auto p = find_gdi<pen_object>(dc.pen, gdi_kind::pen);
  if (!p) p = find_gdi<pen_object>(stock_object(BLACK_PEN), gdi_kind::pen);
  return *p;
}

std::shared_ptr<brush_object> brush_of(HBRUSH handle) { return find_gdi<brush_object>(handle, gdi_kind::brush); }

// A square of the pen's width centred on (x, y).
void stamp(drawing& d, const pen_object& pen, int x, int y) {
  const int w = std::max(1, pen.width);
  const int from = -(w - 1) / 2;
  for (int dy = from; dy < from + w; ++dy) {
    for (int dx = from; dx < from + w; ++dx) paint_pixel(*d.dc, *d.pixels, x + dx, y + dy, pen.color);
  }
}

// The line from (x0, y0) towards (x1, y1) one step of the major axis at a time, the minor coordinate rounded
// to the nearest pixel (Bresenham's pixels), the end point left out as Windows leaves it. Only the steps
// that can reach the surface are taken, so a line of any length costs at most the surface's size.
void line(drawing& d, const pen_object& pen, int x0, int y0, int x1, int y1) {
  if (pen.style == PS_NULL) return;
  const std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t steps = x_major ? std::llabs(dx) : std::llabs(dy);
  if (steps == 0) return;
  const std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
  const std::int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t minor_span = x_major ? dy : dx;
  const std::int64_t margin = std::max(1, pen.width);
  const std::int64_t extent = x_major ? d.pixels->width : d.pixels->height;
  const std::int64_t minor_extent = x_major ? d.pixels->height : d.pixels->width;
  // The steps whose major coordinate lies within the surface, widened by the pen.
  std::int64_t first = major_step > 0 ? -margin - major0 : major0 - (extent + margin);
  std::int64_t last = major_step > 0 ? extent + margin - major0 : major0 + margin;
  first = std::max<std::int64_t>(0, first);
  last = std::min<std::int64_t>(steps, last);
  for (std::int64_t i = first; i < last; ++i) {
    // 128 bits: the product of two coordinate spans of 32 bits overflows 64.
    const auto rounded = static_cast<std::int64_t>(
        (static_cast<__int128>(2) * i * std::llabs(minor_span) + steps) / (static_cast<__int128>(2) * steps));
    const std::int64_t minor = minor0 + (minor_span < 0 ? -rounded : rounded);
    if (minor < -margin || minor >= minor_extent + margin) continue;
    const std::int64_t major = major0 + major_step * i;
    stamp(d, pen, static_cast<int>(x_major ? major : minor), static_cast<int>(x_major ? minor : major));
  }
}

RECT ordered(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Fills the band `width` pixels wide inside `r` with `brush`.
void frame(drawing& d, const RECT& r, int width, const brush_object& brush) {
  const auto w = static_cast<LONG>(std::min<std::int64_t>(
      width, std::min(std::int64_t{r.right} - r.left, std::int64_t{r.bottom} - r.top)));
  if (w <= 0) return;
  paint_brush(*d.dc, *d.pixels, RECT{r.left, r.top, r.right, r.top + w}, brush);
  paint_brush(*d.dc, *d.pixels, RECT{r.left, r.bottom - w, r.right, r.bottom}, brush);
  paint_brush(*d.dc, *d.pixels, RECT{r.left, r.top + w, r.left + w, r.bottom - w}, brush);
  paint_brush(*d.dc, *d.pixels, RECT{r.right - w, r.top + w, r.right, r.bottom - w}, brush);
}

// FillRect's and FrameRect's checks around `paint`; answers 1 when it ran.
template <typename Paint>
int with_brush(HDC dc, const RECT* rect, HBRUSH brush, Paint&& paint) {
  if (!rect) return fail(ERROR_INVALID_PARAMETER, 0);
  std::lock_guard<std::mutex> g(gdi_lock());
  drawing d;
  if (!resolve_dc(dc, d)) return 0;
  auto b = brush_of(brush);
  if (!b) return 0;
  paint(d, *rect, *b);
  return 1;
}

}  // namespace

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_NULL) return fail<HPEN>(ERROR_INVALID_PARAMETER, nullptr);
  auto p = std::make_shared<pen_object>();
  p->style = style;
  p->width = std::max(0, width);
  p->color = color & 0x00FFFFFF;
  std::lock_guard<std::mutex> g(gdi_lock());
  return static_cast<HPEN>(add_gdi_object(p));
}

HGDIOBJ WINAPI GetStockObject(int index) {
  std::lock_guard<std::mutex> g(gdi_lock());
  return stock_object(index);
}

BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return FALSE;
  if (previous) *previous = d->position;
  d->position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC dc, int x, int y) {
  std::lock_guard<std::mutex> g(gdi_lock());
  drawing d;
  if (!resolve_dc(dc, d)) return FALSE;
  line(d, selected_pen(*d.dc), d.dc->position.x, d.dc->position.y, x, y);
  d.dc->position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> g(gdi_lock());
  drawing d;
  if (!resolve_dc(dc, d)) return FALSE;
  const pen_object pen = selected_pen(*d.dc);
  RECT r = ordered(left, top, right, bottom);
  auto brush = brush_of(d.dc->brush);
  if (pen.style == PS_NULL) {
    r.right -= 1;
    r.bottom -= 1;
    if (brush) paint_brush(*d.dc, *d.pixels, r, *brush);
    return TRUE;
  }
  const int width = std::max(1, pen.width);
  if (brush) {
    paint_brush(*d.dc, *d.pixels, RECT{r.left + width, r.top + width, r.right - width, r.bottom - width}, *brush);
  }
  brush_object outline;
  outline.color = pen.color;
  frame(d, r, width, outline);
  return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return with_brush(dc, rect, brush, [](drawing& d, const RECT& r, const brush_object& b) {
    paint_brush(*d.dc, *d.pixels, r, b);
  });
}

int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return with_brush(dc, rect, brush, [](drawing& d, const RECT& r, const brush_object& b) { frame(d, r, 1, b); });
}
