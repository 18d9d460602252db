// Pictures as a module carries them, from the files people draw them in: a BMP file becomes one RT_BITMAP
// (the file without its 14-byte file header), an ICO file RT_ICON pictures and one RT_GROUP_ICON naming them
// (layouts in docs/formats/resources.md).
// Pure functions on values; they throw std::invalid_argument for a file that does not hold together.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rc/resource_writer.h"

namespace plx::rc {

constexpr std::uint16_t k_rt_bitmap = 2;
constexpr std::uint16_t k_rt_icon = 3;
constexpr std::uint16_t k_rt_group_icon = 14;

// The RT_BITMAP data of a BMP file: its info header, palette (or colour masks) and rows.
std::vector<std::uint8_t> bitmap_from_bmp_file(const std::vector<std::uint8_t>& file);

// The RT_ICON resources (ids first_id, first_id + 1, ... in the file's order) and the RT_GROUP_ICON `name`
// of an ICO file, all in `language`.
std::vector<resource> icons_from_ico_file(const std::vector<std::uint8_t>& file, const resource_id& name,
                                          std::uint16_t first_id, std::uint16_t language);

}  // namespace plx::rc
