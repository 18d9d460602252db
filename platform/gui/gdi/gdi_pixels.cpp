// GDI's pixel work: colour conversion between depths, clipping, block transfers, pattern fills, coverage
// masks, single pixels and device-independent bits.
#include <algorithm>
#include <cstring>

#include "platform/gui/detail/gdi_objects.h"
#include "platform/base/errors.h"

using namespace plx::platform::detail;

namespace {

// Expands a 5- or 6-bit channel to 8 bits by repeating its top bits.
BYTE widen(std::uint32_t v, int bits) { return static_cast<BYTE>((v << (8 - bits)) | (v >> (2 * bits - 8))); }

// Combines one source, pattern and destination pixel, already in the destination's depth. The mask
// trims DSTINVERT: ~0 on a 16-bit surface becomes 0xFFFF. An unknown operation returns false and
// leaves `out` as it was. As `d` is passed by value, `out` may refer to the same pixel.
bool raster(DWORD rop, std::uint32_t s, std::uint32_t p, std::uint32_t d, std::uint32_t mask, std::uint32_t& out) {
  switch (rop) {
    case SRCCOPY: out = s; break;
    case SRCAND: out = s & d; break;
    case SRCINVERT: out = s ^ d; break;
    case PATCOPY: out = p; break;
    case PATINVERT: out = p ^ d; break;
    case PATAND_DEST: out = p & d; break;
    case DSTINVERT: out = ~d; break;
    case BLACKNESS: out = 0; break;
    case WHITENESS: out = mask; break;
    default: return false;
  }
  out &= mask;
  return true;
}

// Divides the work of the two blits: BitBlt() resolves a source context for these operations, and
// PatBlt() refuses them.
bool uses_source(DWORD rop) { return rop == SRCCOPY || rop == SRCAND || rop == SRCINVERT; }

// The brush's pixel at (x, y) of the destination, patterns aligned to the surface's origin.
std::uint32_t pattern_at(const brush_object& brush, const dc_object& dc, const surface& to, int x, int y) {
  if (!brush.pattern) return device_from_color(brush.color, to.bits);
  surface& p = *brush.pattern;
  // The remainder repeats the pattern: column 10 of an 8-wide one reads column 2. fill() passes no
  // negative coordinates, so the index stays in range.
  const std::uint32_t v = p.at(x % p.width, y % p.height);
  // A monochrome pattern has no colours of its own: set bits take the context's background colour
  // and clear bits its text colour, read at the time of painting.
  if (p.bits == 1) return device_from_color(v ? dc.background : dc.text, to.bits);
  return p.bits == to.bits ? v : device_from_color(color_from_device(v, p.bits), to.bits);
}

// An image layout that dib_layout() has accepted. Width and height are the surface's; of the
// header's height only the sign is kept, as top_down.
struct dib_format {
  int bits = 0;
  int width = 0;
  int height = 0;
  bool top_down = false;
  std::size_t stride = 0;
};

// The layout a header describes for a bitmap; false for what is not a 24- or 32-bit BI_RGB image.
bool dib_layout(const BITMAPINFOHEADER& h, const surface& s, dib_format& f) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
  if (h.biBitCount != 24 && h.biBitCount != 32) return false;
  if (h.biWidth != s.width || h.biHeight == 0) return false;
  f.bits = h.biBitCount;
  f.width = s.width;
  f.height = s.height;
  f.top_down = h.biHeight < 0;
  // DIB rows are padded to 4 bytes: 5 pixels at 24 bits fill 15 bytes and get a stride of 16.
  f.stride = (static_cast<std::size_t>(f.width) * f.bits / 8 + 3) / 4 * 4;
  return true;
}

// Runs `row(image_row, surface_row)` for the scan lines a call names; answers how many there were.
template <typename Row>
int scan_lines(const dib_format& f, UINT start, UINT lines, Row&& row) {
  // Tested first because the unsigned subtraction below would wrap for a start beyond the height.
  if (start >= static_cast<UINT>(f.height)) return 0;
  // Lines past the end are cut off: start 90 with 20 lines of a height of 100 runs 10.
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(f.height) - start));
  for (int i = 0; i < count; ++i) {
    const int line = static_cast<int>(start) + i;
    row(static_cast<std::size_t>(i), f.top_down ? line : f.height - 1 - line);
  }
  return count;
}

// Applies a raster operation that reads no source to the clipped block, with the brush's pattern (none for
// DSTINVERT, BLACKNESS and WHITENESS).
void fill(const dc_object& dc, surface& s, int x, int y, int width, int height, DWORD rop, const brush_object* brush) {
  const std::uint32_t mask = depth_mask(s.bits);
  // Clipping to the surface before the loops keeps at() within range. For x = -5 and a width of
  // 20, columns 0 to 14 remain; a negative width or height counts as empty.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(s.width, x + std::max(0, width)), y1 = std::min(s.height, y + std::max(0, height));
  for (int ty = y0; ty < y1; ++ty) {
    for (int tx = x0; tx < x1; ++tx) {
      if (!dc.draws_at(tx, ty)) continue;
      std::uint32_t& d = s.at(tx, ty);
      raster(rop, 0, brush ? pattern_at(*brush, dc, s, tx, ty) : 0, d, mask, d);
    }
  }
}

// One channel of `under` and `over` mixed by an 8-bit coverage.
BYTE mix(BYTE under, BYTE over, unsigned coverage) {
  // Adding 127 rounds to the nearest value: 3 over 0 at coverage 230 is 690 / 255, about 2.7, and
  // gives 3. Coverage 0 and 255 return `under` and `over` exactly.
  return static_cast<BYTE>((under * (255u - coverage) + over * coverage + 127u) / 255u);
}

}  // namespace

namespace plx::platform::detail {

// A source pixel as a destination device value: the same depth is copied as it is; monochrome meets colour
// through the contexts' text and background colours, as Windows converts.
std::uint32_t convert_pixel(std::uint32_t value, const surface& from, const dc_object& from_dc, const surface& to,
                      const dc_object& to_dc) {
  if (from.bits == to.bits) return value;
  // Going to monochrome, only a pixel that exactly equals the source context's background becomes
  // 1.
  if (to.bits == 1) return color_from_device(value, from.bits) == from_dc.background ? 1 : 0;
  // Going to colour, it is the destination context's colours that count: a set bit becomes its
  // background, a clear bit its text colour.
  if (from.bits == 1) return device_from_color(value ? to_dc.background : to_dc.text, to.bits);
  return device_from_color(color_from_device(value, from.bits), to.bits);
}

bool dc_clip::contains(int x, int y) const {
  const POINT p{x, y};
  // PtInRect excludes the right and bottom edges, so bounds of 0 to 100 contain 99 but not 100.
  // Empty bounds contain nothing.
  if (!PtInRect(&bounds, p)) return false;
  return std::none_of(holes.begin(), holes.end(), [&](const RECT& r) { return PtInRect(&r, p) != FALSE; });
}

// Blends `color` into the surface through one coverage byte per pixel, with mask rows `stride`
// bytes apart and the mask's corner at (x, y). Parts outside the surface or the clip are skipped,
// so the mask may hang over any edge. It takes no lock itself.
void paint_mask(dc_object& dc, surface& to, int x, int y, int width, int height, const unsigned char* mask,
                int stride, COLORREF color) {
  for (int my = 0; my < height; ++my) {
    const int ty = y + my;
    if (ty < 0 || ty >= to.height) continue;
    for (int mx = 0; mx < width; ++mx) {
      const int tx = x + mx;
      const unsigned coverage = mask[static_cast<std::size_t>(my) * stride + mx];
      if (coverage == 0 || tx < 0 || tx >= to.width || !dc.draws_at(tx, ty)) continue;
      std::uint32_t& d = to.at(tx, ty);
      if (to.bits == 1) {
        // One bit cannot hold a blend, so a coverage of 128 or more sets the pixel and less leaves
        // it alone.
        if (coverage >= 128) d = device_from_color(color, 1);
        continue;
      }
      const COLORREF under = color_from_device(d, to.bits);
      const COLORREF mixed = RGB(mix(GetRValue(under), GetRValue(color), coverage),
                                 mix(GetGValue(under), GetGValue(color), coverage),
                                 mix(GetBValue(under), GetBValue(color), coverage));
      // The mix covers three channels and has a zero top byte; at 32 bits the pixel's old fourth
      // byte is put back, read from `d` before the assignment.
      d = device_from_color(mixed, to.bits) | (to.bits == 32 ? d & 0xFF000000u : 0);
    }
  }
}

// Works on a context and surface already resolved. A point outside the surface or the clip is
// ignored without an error, where SetPixel() answers CLR_INVALID.
void paint_pixel(dc_object& dc, surface& to, int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= to.width || y >= to.height || !dc.draws_at(x, y)) return;
  to.at(x, y) = device_from_color(color & 0x00FFFFFF, to.bits);
}

void paint_brush(dc_object& dc, surface& to, const RECT& r, const brush_object& brush) {
  if (brush.hollow) return;
  // Clipped to the surface first: a rectangle's width may not fit an int.
  const LONG left = std::max<LONG>(r.left, 0), top = std::max<LONG>(r.top, 0);
  const LONG right = std::min<LONG>(r.right, to.width), bottom = std::min<LONG>(r.bottom, to.height);
  // An empty or inverted rectangle, or one wholly off the surface, ends with right <= left or
  // bottom <= top and draws nothing.
  if (right > left && bottom > top) fill(dc, to, left, top, right - left, bottom - top, PATCOPY, &brush);
}

// 32 bits are handled apart, since shifting a 32-bit value by 32 is undefined. A depth of 1 gives
// 1, and 16 gives 0xFFFF.
std::uint32_t depth_mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1; }

// COLORREF keeps red in its lowest byte, device values keep blue there: RGB(255, 0, 0), which is
// 0x0000FF, becomes 0xFF0000 at 24 bits and 0xF800 at 16. At 32 bits the top byte passes through,
// so callers that do not want it mask it off first.
std::uint32_t device_from_color(COLORREF color, int bits) {
  const std::uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  switch (bits) {
    // Turns white when the channels average at least 128: grey 128 sums to 384 and gives 1, pure
    // green sums to 255 and gives 0.
    case 1: return r + g + b >= 3 * 128 ? 1 : 0;
    case 16: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case 24: return b | g << 8 | r << 16;
    default: return b | g << 8 | r << 16 | (color & 0xFF000000u);
  }
}

// The result's top byte is zero, so a 32-bit pixel's fourth byte is lost on the way through a
// colour. At 16 bits 0xF800 comes back as RGB(255, 0, 0), because 31 widens to 248 | 7.
COLORREF color_from_device(std::uint32_t value, int bits) {
  switch (bits) {
    case 1: return value ? RGB(255, 255, 255) : RGB(0, 0, 0);
    case 16: return RGB(widen(value >> 11 & 0x1F, 5), widen(value >> 5 & 0x3F, 6), widen(value & 0x1F, 5));
    default:
      return RGB(static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value));
  }
}

}  // namespace plx::platform::detail

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target to, from;
  if (!resolve_dc(dst, to)) return FALSE;
  if (!uses_source(rop)) {
    // These read neither source nor pattern: the source's position does not clip them.
    if (rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS) return fail(ERROR_INVALID_PARAMETER, FALSE);
    fill(*to.dc, *to.pixels, x, y, width, height, rop, nullptr);
    return TRUE;
  }
  // The source is resolved only once the operation is known to read it, so the ones handled above
  // accept a null `src`.
  if (!resolve_dc(src, from)) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  const std::uint32_t mask = depth_mask(to.pixels->bits);
  // Copy the source first: source and destination may be one surface.
  const int x0 = std::max({0, x, x - src_x}), y0 = std::max({0, y, y - src_y});
  // x - src_x is where the source's column 0 lands, so both surfaces bound the block. With x = 10,
  // src_x = 4, a width of 50 and a source 20 wide, columns 10 to 25 are drawn; destination pixels
  // with no source pixel stay unchanged.
  const int x1 = std::min({to.pixels->width, x + width, x - src_x + from.pixels->width});
  const int y1 = std::min({to.pixels->height, y + height, y - src_y + from.pixels->height});
  if (x1 <= x0 || y1 <= y0) return TRUE;
  std::vector<std::uint32_t> block;
  block.reserve(static_cast<std::size_t>(x1 - x0) * (y1 - y0));
  for (int ty = y0; ty < y1; ++ty) {
    for (int tx = x0; tx < x1; ++tx) {
      // Converted while copying, so that raster() combines values of the destination's depth.
      block.push_back(convert_pixel(from.pixels->at(tx - x + src_x, ty - y + src_y), *from.pixels, *from.dc, *to.pixels,
                              *to.dc));
    }
  }
  std::size_t i = 0;
  for (int ty = y0; ty < y1; ++ty) {
    for (int tx = x0; tx < x1; ++tx, ++i) {
      // `i` advances in the loop header, so pixels skipped by the clip still use up their place in
      // the block.
      if (!to.dc->draws_at(tx, ty)) continue;
      std::uint32_t& d = to.pixels->at(tx, ty);
      raster(rop, block[i], 0, d, mask, d);
    }
  }
  return TRUE;
}

BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target to;
  if (!resolve_dc(dc, to)) return FALSE;
  if (uses_source(rop)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  // The brush must exist even for operations that ignore it, such as BLACKNESS.
  auto brush = find_gdi<brush_object>(to.dc->brush, gdi_kind::brush);
  if (!brush) return FALSE;
  std::uint32_t probe = 0;
  // Tries the operation on a dummy pixel, because fill() ignores raster()'s answer and an empty
  // area would never reach it.
  if (!raster(rop, 0, 0, 0, 0, probe)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  fill(*to.dc, *to.pixels, x, y, width, height, rop, brush.get());
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target at;
  if (!resolve_dc(dc, at)) return CLR_INVALID;
  if (x < 0 || y < 0 || x >= at.pixels->width || y >= at.pixels->height) return CLR_INVALID;
  if (!at.dc->draws_at(x, y)) return CLR_INVALID;  // outside the clip, as on Windows
  return color_from_device(at.pixels->at(x, y), at.pixels->bits);
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target at;
  if (!resolve_dc(dc, at)) return CLR_INVALID;
  if (x < 0 || y < 0 || x >= at.pixels->width || y >= at.pixels->height) return CLR_INVALID;
  if (!at.dc->draws_at(x, y)) return CLR_INVALID;
  std::uint32_t& d = at.pixels->at(x, y);
  d = device_from_color(color & 0x00FFFFFF, at.pixels->bits);
  // Answers the colour as stored, which can differ from the one given: RGB(100, 100, 100) on a
  // 16-bit surface comes back as RGB(99, 101, 99).
  return color_from_device(d, at.pixels->bits);
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  std::lock_guard<std::mutex> g(gdi_lock());
  if (!info || usage != DIB_RGB_COLORS) return fail(ERROR_INVALID_PARAMETER, 0);
  if (!find_gdi_object(dc, gdi_kind::dc)) return 0;
  auto b = find_gdi<bitmap_object>(bitmap, gdi_kind::bitmap);
  if (!b) return 0;
  const surface& s = *b->pixels;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // With no buffer and a zero bit count the caller asks for the bitmap's own format. The positive
  // height written here means bottom-up.
  if (!bits && h.biSize >= sizeof(BITMAPINFOHEADER) && h.biBitCount == 0) {
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.bits);
    h.biCompression = BI_RGB;
  }
  dib_format f;
  if (!dib_layout(h, s, f)) return fail(ERROR_INVALID_PARAMETER, 0);
  // The size of the whole image, even when fewer lines are asked for.
  h.biSizeImage = static_cast<DWORD>(f.stride * f.height);
  if (!bits) return f.height;
  auto* out = static_cast<BYTE*>(bits);
  return scan_lines(f, start, lines, [&](std::size_t image_row, int y) {
    BYTE* row = out + image_row * f.stride;
    // Clears the padding too, which the pixel loop does not write.
    std::memset(row, 0, f.stride);
    for (int x = 0; x < f.width; ++x) {
      const std::uint32_t v = b->pixels->at(x, y);
      // A 32-bit bitmap keeps its fourth byte; other depths go through their colour.
      const std::uint32_t value = s.bits == 32 ? v : device_from_color(color_from_device(v, s.bits), 24);
      // A 24-bit image leaves the fourth byte out; a 32-bit image of a bitmap with fewer bits gets
      // zero there.
      for (int i = 0; i < f.bits / 8; ++i) row[x * (f.bits / 8) + i] = static_cast<BYTE>(value >> (8 * i));
    }
  });
}

int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage) {
  std::lock_guard<std::mutex> g(gdi_lock());
  if (!info || !bits || usage != DIB_RGB_COLORS) return fail(ERROR_INVALID_PARAMETER, 0);
  // Null is accepted here, unlike in GetDIBits(); a context that is given is only checked.
  if (dc && !find_gdi_object(dc, gdi_kind::dc)) return 0;
  auto b = find_gdi<bitmap_object>(bitmap, gdi_kind::bitmap);
  if (!b) return 0;
  surface& s = *b->pixels;
  dib_format f;
  if (!dib_layout(info->bmiHeader, s, f)) return fail(ERROR_INVALID_PARAMETER, 0);
  const auto* in = static_cast<const BYTE*>(bits);
  return scan_lines(f, start, lines, [&](std::size_t image_row, int y) {
    const BYTE* row = in + image_row * f.stride;
    for (int x = 0; x < f.width; ++x) {
      std::uint32_t value = 0;
      for (int i = 0; i < f.bits / 8; ++i) value |= static_cast<std::uint32_t>(row[x * (f.bits / 8) + i]) << (8 * i);
      // The fourth byte survives only when image and bitmap both have 32 bits; otherwise the value
      // passes through a colour, which ignores it.
      s.at(x, y) = s.bits == 32 && f.bits == 32 ? value : device_from_color(color_from_device(value, 24), s.bits);
    }
  });
}
