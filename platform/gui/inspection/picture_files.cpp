// Pictures as PNG files, through cairo's image surfaces (premultiplied ARGB32; our pixels are opaque or fully
// transparent, so premultiplying changes nothing but the colour of a transparent pixel).
#include <cairo.h>

#include <cstring>

#include "platform/gui/inspection/window_pictures.h"

namespace plx::platform {

// Pictures go out to PNG and come back through a cairo image surface, whose status is checked
// before its pixels are touched. write_png copies the picture into a fresh surface and lets cairo
// encode it; read_png decodes a file and copies the other way, changing `out` only once the format
// is known to hold 32 bits per pixel. Both step from row to row by cairo's stride, which may be
// larger than width × 4 bytes, and both release the surface on each way out.
bool write_png(const picture& pixels, const std::filesystem::path& file) {
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // cairo returns a surface object even on failure, never null, so it can be asked for its
    // status and is destroyed like any other.
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < pixels.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint32_t p = pixels.at(x, y);
      // With premultiplied alpha a transparent pixel has no colour: 0x00FFFFFF is stored as 0,
      // while 0xFF102030 goes in unchanged.
      row[x] = (p >> 24) == 0 ? 0 : p;
    }
  }
  // The pixels were written past cairo's drawing calls, so it must be told before it reads them
  // again.
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool read_png(const std::filesystem::path& file, picture& out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                  (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ||
                   cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24);
  if (ok) {
    cairo_surface_flush(s);
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < out.width; ++x) {
        // RGB24 leaves the upper 8 bits undefined, so they are set here: 0x00102030 becomes
        // 0xFF102030.
        out.pixels[static_cast<std::size_t>(y) * out.width + x] = opaque ? (row[x] | 0xFF000000u) : row[x];
      }
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plx::platform
