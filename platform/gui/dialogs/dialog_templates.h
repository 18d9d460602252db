// The reader of dialog templates: the header of a DLGTEMPLATE or of a DLGTEMPLATEEX (dlgVer 1, signature
// 0xFFFF) as it lies in memory or in an RT_DIALOG resource, little-endian with UTF-16 texts: its styles,
// item count, position and size in dialog units, menu, class, caption and font. Items are not read: the
// dialog manager refuses a template that has any.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/types.h"

namespace plx::platform::detail {

// A menu or class field: absent, an ordinal (0xFFFF then the value) or a name.
struct template_name {
  bool present = false;
  WORD ordinal = 0;  // when `text` is empty
  std::wstring text;
};

struct dialog_template {
  bool extended = false;  // DLGTEMPLATEEX
  DWORD help_id = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  WORD items = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  template_name menu;
  template_name window_class;
  std::wstring title;
  bool has_font = false;  // DS_SETFONT (or DS_SHELLFONT) brought the font fields
  WORD point_size = 0;
  WORD weight = 0;  // DLGTEMPLATEEX only
  BYTE italic = 0;
  BYTE charset = 0;
  std::wstring typeface;
  std::size_t header_bytes = 0;  // the header's length, where the first item would begin once aligned
};

// Reads the header from the `size` bytes at `data`; nullopt when they end before it does or a field is not
// what the format allows (an extended template of another version). Reads no byte past the header.
std::optional<dialog_template> read_dialog_template(const std::uint8_t* data, std::size_t size);

}  // namespace plx::platform::detail
