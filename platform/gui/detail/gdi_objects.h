// The objects behind GDI handles: surfaces of device pixels, bitmaps, brushes, pens, fonts and device contexts,
// in one process-wide table.
//
// Thread safety: every function here is called with gdi_lock() held; surfaces are shared between the objects
// that draw into them and guarded by the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/gdi_shapes.h"
#include "platform/gui/gdi/text/gdi_text.h"

namespace plx::platform::detail {

// Sets the thread's last error and answers `value`, for the failing returns of the GDI functions.
template <typename T>
T fail(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// Device pixels: 0/1 at 1 bit, 5-6-5 at 16, blue | green << 8 | red << 16 at 24, and the fourth byte above
// them at 32. Rows are stored top row first unless `bottom_up` (a bottom-up DIB section, whose bits the
// program writes in place).
struct surface {
  int width = 0;
  int height = 0;
  int bits = 32;
  bool bottom_up = false;
  std::vector<std::uint32_t> pixels;

  surface(int w, int h, int depth) : width(w), height(h), bits(depth), pixels(static_cast<std::size_t>(w) * h) {}
  std::uint32_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(bottom_up ? height - 1 - y : y) * width + x];
  }
};

enum class gdi_kind { bitmap, brush, dc, region, pen, font };
enum class dc_kind { screen, window, memory };

struct gdi_object {
  gdi_kind kind;
  bool stock = false;  // made by the machine, shared and never deleted
  explicit gdi_object(gdi_kind k) : kind(k) {}
  virtual ~gdi_object() = default;
};

struct bitmap_object : gdi_object {
  std::shared_ptr<surface> pixels;
  void* bits = nullptr;       // a DIB section's bits, which the program reads and writes in place
  HDC selected_in = nullptr;  // the memory context holding it
  explicit bitmap_object(std::shared_ptr<surface> s) : gdi_object(gdi_kind::bitmap), pixels(std::move(s)) {}
};

struct brush_object : gdi_object {
  COLORREF color = RGB(255, 255, 255);
  std::shared_ptr<surface> pattern;  // a copy of the pattern bitmap, or null for a solid brush
  bool hollow = false;               // NULL_BRUSH: paints nothing
  brush_object() : gdi_object(gdi_kind::brush) {}
};

struct pen_object : gdi_object {
  int style = PS_SOLID;  // PS_SOLID or PS_NULL
  int width = 1;         // 0 draws one pixel wide, as 1 does
  COLORREF color = RGB(0, 0, 0);
  pen_object() : gdi_object(gdi_kind::pen) {}
};

struct font_object : gdi_object {
  LOGFONTW font{};
  font_object() : gdi_object(gdi_kind::font) {}
};

// Where a context may draw, in its surface's coordinates: inside `bounds` and outside every hole (the
// visible children of a window that clips them).
struct dc_clip {
  RECT bounds{};
  std::vector<RECT> holes;
  bool contains(int x, int y) const;
};

struct dc_object : gdi_object {
  dc_kind type;
  HWND window = nullptr;              // a window context's window
  std::shared_ptr<surface> target;    // the screen's or the window's surface (memory: the bitmap's)
  HBITMAP bitmap = nullptr;           // a memory context's selected bitmap
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int background_mode = OPAQUE;
  UINT text_align = TA_LEFT | TA_TOP;
  POINT position{};                // MoveToEx's current position
  std::optional<dc_clip> clip;     // none: the whole surface
  explicit dc_object(dc_kind t) : gdi_object(gdi_kind::dc), type(t) {}
  // Whether a pixel of the surface may be drawn.
  bool draws_at(int x, int y) const { return !clip || clip->contains(x, y); }
};

std::mutex& gdi_lock();

// Enters an object and answers its new handle (never reused in the process).
void* add_gdi_object(std::shared_ptr<gdi_object> object);
// The object of a handle, of any kind; null when there is none.
std::shared_ptr<gdi_object> gdi_object_at(const void* handle);
// The object of a handle if it is of `kind`; null (last error ERROR_INVALID_HANDLE) otherwise.
std::shared_ptr<gdi_object> find_gdi_object(const void* handle, gdi_kind kind);
void remove_gdi_object(const void* handle);

template <typename T>
std::shared_ptr<T> find_gdi(const void* handle, gdi_kind kind) {
  return std::static_pointer_cast<T>(find_gdi_object(handle, kind));
}

// The surface a context draws into (a memory context: its selected bitmap's).
std::shared_ptr<surface> dc_surface(dc_object& dc);

// Narrows a context's clip to `bounds` (surface coordinates), as BeginPaint does to the update rectangle.
void limit_dc_clip(HDC dc, const RECT& bounds);

// A context and the surface it draws into.
struct dc_target {
  std::shared_ptr<dc_object> dc;
  std::shared_ptr<surface> pixels;
};
// False (last error ERROR_INVALID_HANDLE for what is no context) when either is missing.
bool resolve_dc(HDC handle, dc_target& out);

// The stock object GetStockObject answers for `index`; null for an index that names none.
HGDIOBJ stock_object(int index);

// A source pixel as a destination device value: the same depth is copied as it is; monochrome meets colour
// through the contexts' text and background colours, as Windows converts.
std::uint32_t convert_pixel(std::uint32_t value, const surface& from, const dc_object& from_dc, const surface& to,
                            const dc_object& to_dc);

// The font selected in a context (SYSTEM_FONT's when it was deleted meanwhile).
LOGFONTW selected_font(const dc_object& dc);

// Blends `color` into the context's surface through an 8-bit coverage mask of `width` × `height` (rows of
// `stride` bytes) placed at (x, y), honouring the context's clip; a monochrome surface takes the colour where
// coverage reaches half.
void paint_mask(dc_object& dc, surface& to, int x, int y, int width, int height, const unsigned char* mask,
                int stride, COLORREF color);
// Sets one pixel to `color` if the clip allows it.
void paint_pixel(dc_object& dc, surface& to, int x, int y, COLORREF color);
// Fills the rectangle (clipped to surface and clip) with a brush's pixels; nothing for a hollow brush.
void paint_brush(dc_object& dc, surface& to, const RECT& r, const brush_object& brush);

// The screen's surface, made from the profile's display on first use.
std::shared_ptr<surface> screen_surface();
// Drops the screen's surface so that the next use makes one of the display's current size and depth.
void forget_screen_surface();

// Device values and colours of a depth. Monochrome answers black for 0 and white for 1, and takes 1 for a
// colour at least half as bright as white.
std::uint32_t device_from_color(COLORREF color, int bits);
COLORREF color_from_device(std::uint32_t value, int bits);
std::uint32_t depth_mask(int bits);

}  // namespace plx::platform::detail
