// Composition of window pictures from their surfaces.
#include "platform/gui/inspection/picture_composition.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_surfaces.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/gui/window_objects.h"

namespace plx::platform::detail {

namespace {

// A picture waits for the window's thread to paint this long in real time.
constexpr DWORD k_paint_wait_ms = 5000;
// The non-client area where nothing drew a frame.
constexpr std::uint32_t k_frame_color = 0xFFF0F0F0;

struct placed_region {
  region_shape shape;
  POINT origin;  // the window's top-left corner on the screen
};

// The window's frame as last drawn, when it was drawn at the window's present size.
std::shared_ptr<surface> current_frame(HWND window, LONG width, LONG height) {
  std::shared_ptr<surface> frame = window_frame_surface(window);
  return frame && frame->width == width && frame->height == height ? frame : nullptr;
}

bool has_frame(const created_window& w) { return !EqualRect(&w.rect, &w.client); }

// A copy of a window's client surface; width 0 when it has none.
surface copy_surface(HWND window) {
  surface copy(0, 0, 32);
  const HDC dc = GetDC(window);
  if (!dc) return copy;
  {
    std::lock_guard<std::mutex> g(gdi_lock());
    const auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
    if (d && d->target) copy = *d->target;
  }
  ReleaseDC(window, dc);
  return copy;
}

std::uint32_t to_argb(std::uint32_t device, int bits) {
  const COLORREF c = color_from_device(device, bits);
  return 0xFF000000u | std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
}

bool inside(const std::vector<placed_region>& regions, LONG x, LONG y) {
  for (const placed_region& r : regions) {
    if (!region_contains(r.shape, POINT{x - r.origin.x, y - r.origin.y})) return false;
  }
  return true;
}

RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Draws `window` into `out`, whose top-left pixel is the screen point `origin`, within the screen rectangle
// `clip`.
void draw_window(HWND window, picture& out, POINT origin, RECT clip, std::vector<placed_region> regions) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return;
  if (w->region) regions.push_back(placed_region{*w->region, POINT{w->rect.left, w->rect.top}});
  const surface pixels = copy_surface(window);
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  const std::shared_ptr<surface> frame = current_frame(window, width, height);
  const RECT area = intersect(w->rect, clip);
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      if (!inside(regions, x, y)) continue;
      std::uint32_t value = k_frame_color;
      const bool in_client = x >= w->client.left && x < w->client.right && y >= w->client.top && y < w->client.bottom;
      if (in_client) {
        const LONG sx = x - w->client.left, sy = y - w->client.top;
        value = sx < pixels.width && sy < pixels.height
                    ? to_argb(pixels.pixels[static_cast<std::size_t>(sy) * pixels.width + sx], pixels.bits)
                    : 0xFF000000u;  // a client area nothing painted yet
      } else if (frame) {
        value = to_argb(frame->at(x - w->rect.left, y - w->rect.top), frame->bits);
      }
      out.pixels[static_cast<std::size_t>(y - origin.y) * out.width + (x - origin.x)] = value;
    }
  }
  const RECT inner = intersect(clip, w->client);
  std::vector<HWND> children = children_of(window);
  std::reverse(children.begin(), children.end());  // bottom first, so that the top one is drawn last
  for (HWND child : children) {
    const std::optional<created_window> c = find_created_window(child);
    if (c && (c->style & WS_VISIBLE)) draw_window(child, out, origin, inner, regions);
  }
}

void run_pending_paint(HWND window) {
  std::vector<HWND> all{window};
  const std::vector<HWND> below = descendants_of(window);
  all.insert(all.end(), below.begin(), below.end());
  for (HWND w : all) {
    // A shown window's frame that was never drawn at its size is part of its pending paint.
    const std::optional<created_window> c = find_created_window(w);
    if (c && (c->style & WS_VISIBLE) && has_frame(*c) &&
        !window_frame_sized(w, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top)) {
      SendMessageW(w, WM_NCPAINT, 1, 0);
    }
    UpdateWindow(w);  // paints only a visible window with something to paint
  }
}

}  // namespace

bool compose_window(HWND window, picture& out) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return false;
  out = picture{};
  out.width = std::max(0, static_cast<int>(w->rect.right - w->rect.left));
  out.height = std::max(0, static_cast<int>(w->rect.bottom - w->rect.top));
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  // A child is cut by the regions of the windows it lies in too.
  std::vector<placed_region> regions;
  for (HWND up = w->parent; up;) {
    const std::optional<created_window> p = find_created_window(up);
    if (!p) break;
    if (p->region) regions.push_back(placed_region{*p->region, POINT{p->rect.left, p->rect.top}});
    up = p->parent;
  }
  draw_window(window, out, POINT{w->rect.left, w->rect.top}, w->rect, regions);
  return true;
}

bool paint_and_compose(HWND window, picture& out) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return false;
  struct result {
    std::mutex lock;
    std::optional<picture> composed;
  };
  auto shared = std::make_shared<result>();
  const bool ran = run_on_thread(
      w->thread,
      [window, shared] {
        run_pending_paint(window);
        picture p;
        if (!compose_window(window, p)) return;
        std::lock_guard<std::mutex> g(shared->lock);
        shared->composed = std::move(p);
      },
      machine_ms_for_real(k_paint_wait_ms));
  if (ran) {
    std::lock_guard<std::mutex> g(shared->lock);
    if (shared->composed) {
      out = std::move(*shared->composed);
      return true;
    }
  }
  return compose_window(window, out);
}

void note_painted(HWND window) {
  const HWND top = root_of(window);
  picture p;
  if (top && window_published(top) && compose_window(top, p)) store_last_picture(top, p);
}

}  // namespace plx::platform::detail
