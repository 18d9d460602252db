// DIB sections, stretched block transfers and device-independent images drawn into contexts.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/base/errors.h"
#include "platform/gui/detail/gdi_objects.h"

using namespace plx::platform::detail;

namespace {

// Images beyond this many pixels are refused rather than read.
constexpr std::int64_t k_max_pixels = std::int64_t{1} << 26;

// The image a header describes.
struct dib_image {
  int width = 0;
  int height = 0;  // rows, whichever way they run
  int bits = 0;
  bool top_down = false;
  std::size_t stride = 0;
};

// A 24- or 32-bit BI_RGB header of a positive width, a nonzero height and a bounded size.
bool describe(const BITMAPINFO* info, UINT usage, dib_image& out) {
  if (!info || usage != DIB_RGB_COLORS) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight == 0) return false;
  // std::int64_t: the height's magnitude does not fit a LONG for LONG's lowest value.
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  if (static_cast<std::int64_t>(h.biWidth) * rows > k_max_pixels) return false;
  out.width = h.biWidth;
  out.height = static_cast<int>(rows);
  out.bits = h.biBitCount;
  out.top_down = h.biHeight < 0;
  out.stride = (static_cast<std::size_t>(out.width) * out.bits / 8 + 3) / 4 * 4;
  return true;
}

// The image's pixel in a row of memory, as a 32-bit device value (24-bit images have no fourth byte).
std::uint32_t image_pixel(const BYTE* row, const dib_image& image, int x) {
  const int n = image.bits / 8;
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(row[x * n + i]) << (8 * i);
  return v;
}

std::uint32_t to_depth(std::uint32_t value32, int bits) {
  return bits == 32 ? value32 : device_from_color(color_from_device(value32, 32), bits);
}

// Writes the destination block (x, y, width, height) from `source(sx, sy, value)`, which names each pixel's
// nearest source pixel and answers false where there is none. All values are read before any is written, as
// source and destination may be one surface.
void stretch(dc_target& to, int x, int y, int width, int height, int src_x, int src_y, int src_width,
             int src_height, const std::function<bool(int, int, std::uint32_t&)>& source) {
  struct write {
    int x, y;
    std::uint32_t value;
  };
  std::vector<write> writes;
  surface& s = *to.pixels;
  const int i0 = std::max(0, -x), i1 = std::min(width, s.width - x);
  const int j0 = std::max(0, -y), j1 = std::min(height, s.height - y);
  for (int j = j0; j < j1; ++j) {
    const int sy = src_y + static_cast<int>((2 * std::int64_t{j} + 1) * src_height / (2 * std::int64_t{height}));
    for (int i = i0; i < i1; ++i) {
      if (!to.dc->draws_at(x + i, y + j)) continue;
      const int sx = src_x + static_cast<int>((2 * std::int64_t{i} + 1) * src_width / (2 * std::int64_t{width}));
      std::uint32_t v = 0;
      if (source(sx, sy, v)) writes.push_back({x + i, y + j, v});
    }
  }
  for (const write& w : writes) s.at(w.x, w.y) = w.value;
}

}  // namespace

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) {
  dib_image image;
  if (!describe(info, usage, image) || image.bits != 32 || section || offset) {
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  }
  std::lock_guard<std::mutex> g(gdi_lock());
  if (dc && !find_gdi_object(dc, gdi_kind::dc)) return nullptr;
  auto pixels = std::make_shared<surface>(image.width, image.height, 32);
  // A 32-bit surface's values are the image's bytes: blue, green, red and the fourth byte.
  pixels->bottom_up = !image.top_down;
  auto b = std::make_shared<bitmap_object>(pixels);
  b->bits = pixels->pixels.data();
  if (bits) *bits = b->bits;
  return static_cast<HBITMAP>(add_gdi_object(b));
}

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, DWORD rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0) {
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target to, from;
  if (!resolve_dc(dst, to) || !resolve_dc(src, from)) return FALSE;
  surface& in = *from.pixels;
  stretch(to, x, y, width, height, src_x, src_y, src_width, src_height, [&](int sx, int sy, std::uint32_t& v) {
    if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height) return false;
    v = convert_pixel(in.at(sx, sy), in, *from.dc, *to.pixels, *to.dc);
    return true;
  });
  return TRUE;
}

int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  dib_image image;
  if (!bits || !describe(info, usage, image)) return fail(ERROR_INVALID_PARAMETER, 0);
  if (start >= static_cast<UINT>(image.height) || lines == 0) return 0;
  const UINT given = std::min<UINT>(lines, static_cast<UINT>(image.height) - start);
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target to;
  if (!resolve_dc(dc, to)) return 0;
  const auto w = static_cast<int>(std::min<DWORD>(width, static_cast<DWORD>(image.width)));
  const auto h = static_cast<int>(std::min<DWORD>(height, static_cast<DWORD>(image.height)));
  if (w <= 0 || h <= 0) return static_cast<int>(given);
  // The block's top row, counted from the image's top.
  const int top = image.top_down ? src_y : image.height - src_y - h;
  const auto* in = static_cast<const BYTE*>(bits);
  const int depth = to.pixels->bits;
  stretch(to, x, y, w, h, src_x, top, w, h, [&](int sx, int sy, std::uint32_t& v) {
    if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) return false;
    const UINT memory_row = static_cast<UINT>(image.top_down ? sy : image.height - 1 - sy);
    if (memory_row < start || memory_row >= start + given) return false;
    v = to_depth(image_pixel(in + (memory_row - start) * image.stride, image, sx), depth);
    return true;
  });
  return static_cast<int>(given);
}

int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                         int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  dib_image image;
  if (!bits || !describe(info, usage, image) || rop != SRCCOPY || width <= 0 || height <= 0 || src_width <= 0 ||
      src_height <= 0) {
    return fail(ERROR_INVALID_PARAMETER, 0);
  }
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target to;
  if (!resolve_dc(dc, to)) return 0;
  const int top = image.top_down ? src_y : image.height - src_y - src_height;
  const auto* in = static_cast<const BYTE*>(bits);
  const int depth = to.pixels->bits;
  stretch(to, x, y, width, height, src_x, top, src_width, src_height, [&](int sx, int sy, std::uint32_t& v) {
    if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) return false;
    const int memory_row = image.top_down ? sy : image.height - 1 - sy;
    v = to_depth(image_pixel(in + static_cast<std::size_t>(memory_row) * image.stride, image, sx), depth);
    return true;
  });
  return height;
}
