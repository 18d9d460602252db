// DLGTEMPLATEEX headers for dialog box resources.
#include "tools/rc/dialog_template.h"

#include "tools/rc/resource_writer.h"

namespace plx::rc {

namespace {

// Terminated UTF-16LE.
void put_terminated(std::vector<std::uint8_t>& b, const std::u16string& text) {
  for (char16_t c : text) put16(b, static_cast<std::uint16_t>(c));
  put16(b, 0);
}

}  // namespace

std::vector<std::uint8_t> build_dialog_template_ex(const dialog_template& d) {
  std::vector<std::uint8_t> b;
  put16(b, 1);       // dlgVer
  put16(b, 0xFFFF);  // signature
  put32(b, d.help_id);
  put32(b, d.ex_style);
  put32(b, d.font ? d.style | k_ds_setfont : d.style);
  put16(b, 0);  // no controls
  for (std::int16_t v : {d.x, d.y, d.width, d.height}) put16(b, static_cast<std::uint16_t>(v));
  put16(b, 0);  // no menu
  put16(b, 0);  // the system's dialog class
  put_terminated(b, d.caption);
  if (d.font) {
    put16(b, d.font->point_size);
    put16(b, d.font->weight);
    b.push_back(d.font->italic ? 1 : 0);
    b.push_back(d.font->charset);
    put_terminated(b, d.font->face);
  }
  return b;
}

}  // namespace plx::rc
