// A dialog box template as the resource compiler writes it: DLGTEMPLATEEX (layout in
// docs/formats/resources.md), without controls, no menu and the system's dialog class.
// Pure functions on values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plx::rc {

constexpr std::uint16_t k_rt_dialog = 5;
constexpr std::uint32_t k_ds_setfont = 0x40;

struct dialog_font {
  std::uint16_t point_size = 9;
  std::uint16_t weight = 400;
  bool italic = false;
  std::uint8_t charset = 1;  // DEFAULT_CHARSET
  std::u16string face;
};

struct dialog_template {
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::uint32_t help_id = 0;
  std::int16_t x = 0, y = 0;
  std::int16_t width = 0, height = 0;  // dialog units
  std::u16string caption;
  std::optional<dialog_font> font;  // sets DS_SETFONT in the style
};

// The DLGTEMPLATEEX bytes, UTF-16LE text.
std::vector<std::uint8_t> build_dialog_template_ex(const dialog_template& dialog);

}  // namespace plx::rc
