// Reading a dialog template's header field by field, each read checked against the bytes there are.
#include "platform/gui/dialogs/dialog_templates.h"

#include <vector>

#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr DWORD k_set_font = 0x0040;  // DS_SETFONT; DS_SHELLFONT includes it

class cursor {
 public:
  cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool word(WORD& out) {
    if (size_ - at_ < 2 || at_ > size_) return false;
    out = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool dword(DWORD& out) {
    WORD low = 0, high = 0;
    if (!word(low) || !word(high)) return false;
    out = low | (static_cast<DWORD>(high) << 16);
    return true;
  }
  bool signed_word(short& out) {
    WORD w = 0;
    if (!word(w)) return false;
    out = static_cast<short>(w);
    return true;
  }
  bool byte(BYTE& out) {
    if (at_ >= size_) return false;
    out = data_[at_++];
    return true;
  }
  // A UTF-16 text up to its terminator.
  bool text(std::wstring& out) {
    const std::size_t begin = at_;
    for (WORD unit = 1; unit != 0;) {
      if (!word(unit)) return false;
    }
    out = from_utf16le(data_ + begin, at_ - begin - 2);
    return true;
  }
  // A menu or class field.
  bool name(template_name& out) {
    WORD first = 0;
    if (!word(first)) return false;
    if (first == 0) return true;
    out.present = true;
    if (first == 0xFFFF) return word(out.ordinal);
    at_ -= 2;
    return text(out.text);
  }
  std::size_t offset() const { return at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<dialog_template> read_dialog_template(const std::uint8_t* data, std::size_t size) {
  if (!data) return std::nullopt;
  cursor c(data, size);
  dialog_template t;
  WORD version = 0, signature = 0;
  if (!c.word(version) || !c.word(signature)) return std::nullopt;
  t.extended = signature == 0xFFFF;
  if (t.extended) {
    if (version != 1 || !c.dword(t.help_id) || !c.dword(t.ex_style) || !c.dword(t.style)) return std::nullopt;
  } else {
    // DLGTEMPLATE begins with its style; the two words just read are its halves.
    t.style = version | (static_cast<DWORD>(signature) << 16);
    if (!c.dword(t.ex_style)) return std::nullopt;
  }
  if (!c.word(t.items) || !c.signed_word(t.x) || !c.signed_word(t.y) || !c.signed_word(t.cx) ||
      !c.signed_word(t.cy)) {
    return std::nullopt;
  }
  if (!c.name(t.menu) || !c.name(t.window_class) || !c.text(t.title)) return std::nullopt;
  if (t.style & k_set_font) {
    t.has_font = true;
    if (!c.word(t.point_size)) return std::nullopt;
    if (t.extended && (!c.word(t.weight) || !c.byte(t.italic) || !c.byte(t.charset))) return std::nullopt;
    if (!c.text(t.typeface)) return std::nullopt;
  }
  t.header_bytes = c.offset();
  return t;
}

}  // namespace plx::platform::detail
