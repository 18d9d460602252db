// Rectangular and round regions as GDI objects, and the region of a window.
#include "platform/gui/windows/window_regions.h"

#include <algorithm>
#include <memory>

#include "platform/base/errors.h"
#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/gdi/window_painting.h"

using namespace plx::platform::detail;

namespace {

struct region_object : gdi_object {
  region_shape shape;
  region_object() : gdi_object(gdi_kind::region) {}
};

HRGN make_region(int left, int top, int right, int bottom, int corner_width, int corner_height) {
  auto r = std::make_shared<region_object>();
  // Either corner order names the same rectangle, as on Windows.
  r->shape.box = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  const LONG width = r->shape.box.right - r->shape.box.left;
  const LONG height = r->shape.box.bottom - r->shape.box.top;
  r->shape.corner_width = std::clamp<LONG>(std::abs(corner_width), 0, width);
  r->shape.corner_height = std::clamp<LONG>(std::abs(corner_height), 0, height);
  std::lock_guard<std::mutex> g(gdi_lock());
  return static_cast<HRGN>(add_gdi_object(r));
}

std::shared_ptr<region_object> find_region(HRGN region) {
  std::lock_guard<std::mutex> g(gdi_lock());
  return find_gdi<region_object>(region, gdi_kind::region);
}

}  // namespace

namespace plx::platform::detail {

bool region_contains(const region_shape& s, POINT p) {
  if (!PtInRect(&s.box, p)) return false;
  if (s.corner_width < 2 || s.corner_height < 2) return true;
  // In a corner square, the point must lie inside the corner's ellipse (pixel centres count).
  const double rx = s.corner_width / 2.0;
  const double ry = s.corner_height / 2.0;
  const double x = p.x + 0.5;
  const double y = p.y + 0.5;
  const double cx = x < s.box.left + rx ? s.box.left + rx : x > s.box.right - rx ? s.box.right - rx : x;
  const double cy = y < s.box.top + ry ? s.box.top + ry : y > s.box.bottom - ry ? s.box.bottom - ry : y;
  const double dx = (x - cx) / rx;
  const double dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

int region_complexity(const region_shape& s) {
  if (is_empty_rect(s.box)) return NULLREGION;
  return s.corner_width >= 2 && s.corner_height >= 2 ? COMPLEXREGION : SIMPLEREGION;
}

}  // namespace plx::platform::detail

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  return make_region(left, top, right, bottom, 0, 0);
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height) {
  return make_region(left, top, right, bottom, ellipse_width, ellipse_height);
}

int WINAPI GetRgnBox(HRGN region, LPRECT box) {
  const std::shared_ptr<region_object> r = find_region(region);
  if (!r || !box) return ERROR_REGION;
  *box = is_empty_rect(r->shape.box) ? RECT{} : r->shape.box;
  return region_complexity(r->shape);
}

BOOL WINAPI PtInRegion(HRGN region, int x, int y) {
  const std::shared_ptr<region_object> r = find_region(region);
  return r && region_contains(r->shape, POINT{x, y}) ? TRUE : FALSE;
}

int WINAPI SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  if (!find_created_window(window)) {
    set_not_created_error(window);
    return 0;
  }
  std::optional<region_shape> shape;
  if (region) {
    const std::shared_ptr<region_object> r = find_region(region);
    if (!r) return 0;
    shape = r->shape;
  }
  if (!change_window(window, [&](created_window& w) { w.region = shape; })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (region) {
    std::lock_guard<std::mutex> g(gdi_lock());
    remove_gdi_object(region);  // the window owns it now
  }
  if (redraw) invalidate_window(window, nullptr, true);
  return 1;
}
