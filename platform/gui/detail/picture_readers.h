// Readers of the pictures that modules carry as resources: icon groups (RT_GROUP_ICON: a GRPICONDIR of
// 14-byte entries naming RT_ICON resources), icon images (RT_ICON: a BITMAPINFOHEADER with the doubled
// height of the colour and mask rows, or a PNG) and device-independent bitmaps (RT_BITMAP: a BMP file
// without its 14-byte file header). The data comes from files and is not trusted: every size and count is
// checked against the bytes present before it is used.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plx::platform::detail {

struct icon_group_entry {
  int width = 0;   // 256 where the byte is 0
  int height = 0;
  int bit_count = 0;
  std::uint32_t bytes = 0;  // the RT_ICON resource's size, as the group states it
  std::uint16_t id = 0;     // the RT_ICON resource's name
};

// The group's entries (at least one); nullopt for anything but a well-formed group of icons.
std::optional<std::vector<icon_group_entry>> read_icon_group(const std::uint8_t* data, std::size_t size);

// The entry nearest the size asked for: the least |width - cx| + |height - cy|, a larger one before a smaller
// one at the same distance, then the most bits per pixel.
std::size_t nearest_icon(const std::vector<icon_group_entry>& entries, int cx, int cy);

struct icon_image {
  int width = 0;
  int height = 0;  // of the picture, not the doubled header's
  int bit_count = 0;
};

// An RT_ICON resource's picture, checked to hold its colour rows, palette and mask; nullopt otherwise.
std::optional<icon_image> read_icon_image(const std::uint8_t* data, std::size_t size);

struct dib_picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // COLORREF values (red in the low byte), top row first
};

// An uncompressed bitmap of 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel, bottom-up or top-down; nullopt for
// any other or one whose rows or palette lie beyond the data.
std::optional<dib_picture> read_dib(const std::uint8_t* data, std::size_t size);

}  // namespace plx::platform::detail
