// The machine's text engine: Pango layouts over a font map that sees only the DejaVu fonts (fontconfig
// configured by the machine, not by the host), measured in whole pixels and drawn as 8-bit coverage masks.
// The caches it fills (Pango's font map, cairo's static data, fontconfig's) are released by the platform's
// process-detach routine.
//
// Thread safety: any thread; the engine serialises every Pango call under a lock of its own, taken after
// gdi_lock() where both are held.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/gdi/text/gdi_text.h"

namespace plx::platform::detail {

// Horizontal placement of lines within the layout's width.
enum class text_alignment { left, center, right };

// What to lay out: text in a font, unwrapped (wrap_width < 0) or wrapped between words at wrap_width pixels,
// with some characters (indexes into text) underlined.
struct text_request {
  LOGFONTW font{};
  std::wstring text;
  int wrap_width = -1;
  text_alignment alignment = text_alignment::left;
  std::vector<std::size_t> underlined;
};

struct font_metrics {
  int height = 0;  // ascent and descent: one line
  int ascent = 0;
  int descent = 0;
  int em = 0;  // the character height
  int average_width = 0;
  int max_width = 0;
  bool monospace = false;
};

// The layout's logical box: its left edge (not 0 when wrapped lines are aligned in the wrap width), width and
// height in pixels, and the first line's baseline from the top.
struct text_box {
  int left = 0;
  int width = 0;
  int height = 0;
  int baseline = 0;
};

// The DejaVu face a font is drawn in: "DejaVu Sans Mono" for monospace faces, else "DejaVu Sans".
const char* drawn_face(const LOGFONTW& font);
font_metrics measure_font(const LOGFONTW& font);
text_box measure_text(const text_request& request);

// An 8-bit coverage mask of part of a laid-out text: `area` (relative to the layout's origin) gets a mask
// of its size, rows of `stride` bytes.
struct text_mask {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<unsigned char> coverage;
};
text_mask render_text(const text_request& request, const RECT& area);

}  // namespace plx::platform::detail
