// The objects behind GDI handles: surfaces of device pixels, bitmaps, brushes and device contexts, in one
// process-wide table.
//
// Thread safety: every function here is called with gdi_lock() held; surfaces are shared between the objects
// that draw into them and guarded by the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"

namespace plx::platform::detail {

// Sets the thread's last error and answers `value`, for the failing returns of the GDI functions.
template <typename T>
T fail(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// Device pixels, top row first: 0/1 at 1 bit, 5-6-5 at 16, blue | green << 8 | red << 16 at 24, and the fourth
// byte above them at 32.
struct surface {
  int width = 0;
  int height = 0;
  int bits = 32;
  std::vector<std::uint32_t> pixels;

  surface(int w, int h, int depth) : width(w), height(h), bits(depth), pixels(static_cast<std::size_t>(w) * h) {}
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class gdi_kind { bitmap, brush, dc, region };
enum class dc_kind { screen, window, memory };

struct gdi_object {
  gdi_kind kind;
  bool stock = false;  // made by the machine, shared and never deleted
  explicit gdi_object(gdi_kind k) : kind(k) {}
  virtual ~gdi_object() = default;
};

struct bitmap_object : gdi_object {
  std::shared_ptr<surface> pixels;
  HDC selected_in = nullptr;  // the memory context holding it
  explicit bitmap_object(std::shared_ptr<surface> s) : gdi_object(gdi_kind::bitmap), pixels(std::move(s)) {}
};

struct brush_object : gdi_object {
  COLORREF color = RGB(255, 255, 255);
  std::shared_ptr<surface> pattern;  // a copy of the pattern bitmap, or null for a solid brush
  brush_object() : gdi_object(gdi_kind::brush) {}
};

struct dc_object : gdi_object {
  dc_kind type;
  HWND window = nullptr;              // a window context's window
  std::shared_ptr<surface> target;    // the screen's or the window's surface (memory: the bitmap's)
  HBITMAP bitmap = nullptr;           // a memory context's selected bitmap
  HBRUSH brush = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  explicit dc_object(dc_kind t) : gdi_object(gdi_kind::dc), type(t) {}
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
