// Test tooling: the bytes of pictures as modules carry them: device-independent bitmaps (a BITMAPINFOHEADER,
// a palette and rows), icon pictures (colour rows and a mask under a doubled height), icon groups
// (RT_GROUP_ICON) and ICO files.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::testing {

using bytes = std::vector<std::uint8_t>;

inline void put16(bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

inline bytes info_header(int width, int stored_height, int bits, std::uint32_t palette_entries) {
  bytes b;
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(width));
  put32(b, static_cast<std::uint32_t>(stored_height));
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(bits));
  put32(b, 0);  // BI_RGB
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, palette_entries);
  put32(b, 0);
  return b;
}

// A 24-bit picture from COLORREF values, top row first, stored bottom-up (or top-down).
inline bytes dib_24(int width, int height, const std::vector<std::uint32_t>& colors, bool top_down = false) {
  bytes b = info_header(width, top_down ? -height : height, 24, 0);
  const int pad = (4 - (width * 3) % 4) % 4;
  for (int row = 0; row < height; ++row) {
    const int y = top_down ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colors[static_cast<std::size_t>(y * width + x)];
      b.push_back(static_cast<std::uint8_t>(c >> 16));  // blue
      b.push_back(static_cast<std::uint8_t>(c >> 8));
      b.push_back(static_cast<std::uint8_t>(c));
    }
    b.insert(b.end(), static_cast<std::size_t>(pad), 0);
  }
  return b;
}

// A 4-bit picture of palette indexes, top row first, stored top-down.
inline bytes dib_4(int width, int height, const std::vector<std::uint32_t>& palette,
                   const std::vector<std::uint8_t>& indexes) {
  bytes b = info_header(width, -height, 4, static_cast<std::uint32_t>(palette.size()));
  for (std::uint32_t c : palette) {
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
  }
  const int row = ((width * 4 + 31) / 32) * 4;
  for (int y = 0; y < height; ++y) {
    bytes r(static_cast<std::size_t>(row), 0);
    for (int x = 0; x < width; ++x) {
      r[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(indexes[static_cast<std::size_t>(y * width + x)]
                                                                      << (x % 2 ? 0 : 4));
    }
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// An icon picture of `size` × `size` at 8 or 32 bits, its colour rows and mask zero.
inline bytes icon_picture(int size, int bits) {
  const std::uint32_t palette = bits <= 8 ? 1u << bits : 0;
  bytes b = info_header(size, 2 * size, bits, palette);
  const std::size_t colour = static_cast<std::size_t>(((size * bits + 31) / 32) * 4 * size);
  const std::size_t mask = static_cast<std::size_t>(((size + 31) / 32) * 4 * size);
  b.insert(b.end(), palette * 4 + colour + mask, 0);
  return b;
}

struct icon_entry {
  int size;  // 256 is stored as 0
  int bits;
  std::uint16_t id;         // the RT_ICON resource (groups)
  std::uint32_t bytes = 0;  // the picture's size
};

inline void put_entry_start(bytes& b, const icon_entry& e) {
  b.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
  b.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
  b.push_back(0);  // colour count
  b.push_back(0);
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(e.bits));
  put32(b, e.bytes);
}

inline bytes icon_group(const std::vector<icon_entry>& entries) {
  bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(entries.size()));
  for (const icon_entry& e : entries) {
    put_entry_start(b, e);
    put16(b, e.id);
  }
  return b;
}

// An ICO file holding `pictures`, in order.
inline bytes ico_file(const std::vector<bytes>& pictures, const std::vector<icon_entry>& entries) {
  bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(pictures.size()));
  std::uint32_t at = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    icon_entry e = entries[i];
    e.bytes = static_cast<std::uint32_t>(pictures[i].size());
    put_entry_start(b, e);
    put32(b, at);
    at += e.bytes;
  }
  for (const bytes& p : pictures) b.insert(b.end(), p.begin(), p.end());
  return b;
}

}  // namespace plx::testing
