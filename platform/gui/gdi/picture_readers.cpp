// Icon groups, icon images and device-independent bitmaps read from resource bytes.
#include "platform/gui/detail/picture_readers.h"

#include <cstdlib>
#include <cstring>

namespace plx::platform::detail {

namespace {

// Bounds-checked parsers that turn raw resource bytes into icon descriptions and decoded pixels.
// Multi-byte fields are assembled byte by byte in little-endian order, so the input needs no
// alignment. An icon is read in steps: read_icon_group lists the pictures, nearest_icon picks one,
// and read_icon_image checks that picture's own bytes. Icon images and bitmaps share
// read_info_header, which validates the fixed fields and palette count, while each caller checks
// that the rows fit. Malformed input gives nullopt, and no state is kept between calls.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  // Each byte is widened before its shift: as an int, a top byte of 0x80 or more shifted by 24
  // would not fit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t s32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

constexpr std::size_t k_group_header = 6;
// An entry in a resource ends with a 16-bit resource id, so it takes 14 bytes; in an .ico file it
// ends with a 32-bit offset and takes 16.
constexpr std::size_t k_group_entry = 14;
constexpr std::size_t k_info_header = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t k_bi_rgb = 0;
// Pictures larger than this either way are refused: no icon or dialog picture comes near it.
constexpr std::int64_t k_largest_side = 16384;

// A row of `width` pixels at `bits` each, padded to 32 bits.
std::uint64_t stride(std::int64_t width, int bits) { return ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4; }

// The checked header fields. Sides are 64 bits wide, so negating a stored height of -2^31 and
// multiplying sides cannot overflow.
struct info_header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // as stored: negative for top-down rows
  int bits = 0;
  // Stays 0 above 8 bits per pixel, where pixels hold colours directly.
  std::uint64_t palette_entries = 0;
  // Taken from the data, not assumed to be 40: the palette starts here, after a larger header too.
  std::size_t header_size = 0;
};

// A BITMAPINFOHEADER (or a larger header of the same start) of an uncompressed picture.
std::optional<info_header> read_info_header(const std::uint8_t* data, std::size_t size) {
  // The first 40 bytes must exist before any field is read; the header's claimed size is then
  // checked against the data as well.
  if (!data || size < k_info_header) return std::nullopt;
  info_header h;
  h.header_size = u32(data);
  if (h.header_size < k_info_header || h.header_size > size) return std::nullopt;
  h.width = s32(data + 4);
  h.height = s32(data + 8);
  const std::uint16_t planes = u16(data + 12);
  h.bits = u16(data + 14);
  const std::uint32_t compression = u32(data + 16);
  const std::uint32_t used = u32(data + 32);
  if (planes != 1 || compression != k_bi_rgb) return std::nullopt;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return std::nullopt;
  // The height may reach twice the largest side because an icon stores its colour rows and mask
  // rows as one height. read_dib applies the single limit itself.
  if (h.width <= 0 || h.width > k_largest_side || h.height == 0 || std::llabs(h.height) > 2 * k_largest_side) {
    return std::nullopt;
  }
  // A used count of 0 means a full palette, so 4 bits give 16 entries. A count above what the
  // depth can index is refused, which keeps the palette at 256 entries or fewer.
  if (h.bits <= 8) {
    const std::uint64_t most = std::uint64_t{1} << h.bits;
    h.palette_entries = used == 0 ? most : used;
    if (h.palette_entries > most) return std::nullopt;
  }
  return h;
}

}  // namespace

std::optional<std::vector<icon_group_entry>> read_icon_group(const std::uint8_t* data, std::size_t size) {
  if (!data || size < k_group_header) return std::nullopt;
  const std::uint16_t reserved = u16(data), type = u16(data + 2), count = u16(data + 4);
  if (reserved != 0 || type != 1 || count == 0) return std::nullopt;
  // The whole table is checked once here, so the loop can read each entry without further tests.
  // Three entries need 6 + 3 * 14 = 48 bytes.
  if (size < k_group_header + static_cast<std::size_t>(count) * k_group_entry) return std::nullopt;
  std::vector<icon_group_entry> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + k_group_header + i * k_group_entry;
    icon_group_entry next;
    // A side is stored in one byte, so 256 is written as 0.
    next.width = e[0] ? e[0] : 256;
    next.height = e[1] ? e[1] : 256;
    next.bit_count = u16(e + 6);
    next.bytes = u32(e + 8);
    next.id = u16(e + 12);
    // One entry without an id makes the whole group malformed; it is not skipped.
    if (next.id == 0) return std::nullopt;
    out.push_back(next);
  }
  return out;
}

// Picks by the sum of the width and height differences, then the larger area, then the greater
// depth; a full tie keeps the earlier entry. For 24 x 24, pictures of 16 x 16 and 32 x 32 both lie
// 16 away, so the larger wins. An empty list would also answer 0, so callers must pass at least
// one entry, as read_icon_group ensures.
std::size_t nearest_icon(const std::vector<icon_group_entry>& entries, int cx, int cy) {
  std::size_t best = 0;
  const auto distance = [&](const icon_group_entry& e) { return std::abs(e.width - cx) + std::abs(e.height - cy); };
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const icon_group_entry& e = entries[i];
    const icon_group_entry& b = entries[best];
    const int de = distance(e), db = distance(b);
    if (de != db) {
      if (de < db) best = i;
    } else if (e.width * e.height != b.width * b.height) {
      if (e.width * e.height > b.width * b.height) best = i;
    } else if (e.bit_count > b.bit_count) {
      best = i;
    }
  }
  return best;
}

std::optional<icon_image> read_icon_image(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t k_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes hold the signature (8) and the complete IHDR chunk (25), so the reads below stay
  // inside the data.
  if (data && size >= 33 && std::memcmp(data, k_png, sizeof k_png) == 0) {
    // The IHDR chunk comes first: length 13, then width, height, bit depth and colour type.
    if (u32(data + 8) != 0x0D000000u || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    // PNG stores its numbers with the highest byte first, unlike u32.
    const auto be = [&](std::size_t at) {
      return static_cast<std::int64_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    const std::int64_t w = be(16), h = be(20);
    if (w <= 0 || h <= 0 || w > k_largest_side || h > k_largest_side) return std::nullopt;
    // PNG pictures are reported as 32 bits deep whatever colour type they hold; the compressed
    // pixels are not examined.
    return icon_image{static_cast<int>(w), static_cast<int>(h), 32};
  }
  const std::optional<info_header> h = read_info_header(data, size);
  // The stored height counts the colour rows and the mask's rows together.
  if (!h || h->height <= 0 || h->height % 2) return std::nullopt;
  const std::int64_t rows = h->height / 2;
  // Header, palette, colour rows and one-bit mask rows must all be present. A 32 x 32 icon of 4
  // bits needs 40 + 64 + 16 * 32 + 4 * 32 = 744 bytes.
  const std::uint64_t needed = h->header_size + h->palette_entries * 4 + stride(h->width, h->bits) * rows +
                               stride(h->width, 1) * rows;
  if (needed > size) return std::nullopt;
  return icon_image{static_cast<int>(h->width), static_cast<int>(rows), h->bits};
}

std::optional<dib_picture> read_dib(const std::uint8_t* data, std::size_t size) {
  const std::optional<info_header> h = read_info_header(data, size);
  if (!h || std::llabs(h->height) > k_largest_side) return std::nullopt;
  const std::int64_t rows = std::llabs(h->height);
  const std::uint64_t row = stride(h->width, h->bits);
  const std::size_t palette_at = h->header_size;
  const std::uint64_t pixels_at = palette_at + h->palette_entries * 4;
  // This test comes before the resize, so a short resource claiming huge sides fails without a
  // large allocation, and the row reads below stay in bounds.
  if (pixels_at + row * rows > size) return std::nullopt;

  dib_picture out;
  out.width = static_cast<int>(h->width);
  out.height = static_cast<int>(rows);
  out.pixels.resize(static_cast<std::size_t>(h->width * rows));
  const auto palette = [&](std::uint32_t index) -> std::uint32_t {
    if (index >= h->palette_entries) return 0;  // an index beyond the palette reads as black
    const std::uint8_t* q = data + palette_at + index * 4;  // blue, green, red, reserved
    return static_cast<std::uint32_t>(q[2]) | q[1] << 8 | q[0] << 16;
  };
  for (std::int64_t y = 0; y < rows; ++y) {
    // Bottom-up rows unless the height is negative.
    const std::int64_t stored = h->height > 0 ? rows - 1 - y : y;
    const std::uint8_t* r = data + pixels_at + row * stored;
    for (std::int64_t x = 0; x < h->width; ++x) {
      std::uint32_t v = 0;
      switch (h->bits) {
        // The leftmost pixel is the highest bit: x = 9 reads bit 6 of the second byte.
        case 1: v = palette((r[x / 8] >> (7 - x % 8)) & 1); break;
        // An even x takes the high half of the byte, an odd x the low half.
        case 4: v = palette((r[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
        case 8: v = palette(r[x]); break;
        case 16: {
          const std::uint16_t p = u16(r + 2 * x);  // 5-5-5, red highest
          // Repeats the top bits in the low ones so the full range is reached: 31 becomes 248 | 7
          // = 255, and 0 stays 0.
          const auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
          v = widen((p >> 10) & 31) | widen((p >> 5) & 31) << 8 | widen(p & 31) << 16;
          break;
        }
        default: {  // 24 and 32: blue, green, red (and a byte unused)
          const std::uint8_t* q = r + x * (h->bits / 8);
          v = static_cast<std::uint32_t>(q[2]) | q[1] << 8 | q[0] << 16;
          break;
        }
      }
      // Rows are stored top-down without padding, each value with red in the lowest byte as in a
      // COLORREF.
      out.pixels[static_cast<std::size_t>(y * h->width + x)] = v;
    }
  }
  return out;
}

}  // namespace plx::platform::detail
