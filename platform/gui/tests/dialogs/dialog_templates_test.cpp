// The reader of dialog templates: both forms read back field by field, and every template cut short refused.
#include <gtest/gtest.h>

#include "platform/gui/dialogs/dialog_templates.h"
#include "platform/gui/tests/dialogs/dialog_test_support.h"

namespace {

using plx::platform::detail::read_dialog_template;
using plx::testing::template_bytes;
using plx::testing::template_fields;

// Leaves y, cy and the typeface at their defaults. The negative x shows whether the reader keeps
// the sign of a 16-bit field, and the title's character outside the BMP takes two UTF-16 units, so
// a reader that counts characters instead of units would stop at the wrong place.
template_fields fields(bool extended, bool font, WORD menu, const std::wstring& window_class) {
  template_fields f;
  f.extended = extended;
  f.font = font;
  f.menu = menu;
  f.window_class = window_class;
  f.style = WS_POPUP | WS_CAPTION | DS_CENTER;
  f.ex_style = WS_EX_TOPMOST;
  f.items = 3;
  f.x = -5;
  f.cx = 300;
  f.title = L"Clef \U0001D11E setup";
  f.help_id = 0x1234;
  return f;
}

TEST(dialog_templates, BothFormsReadBackAndEveryCutIsRefused) {
  const template_fields cases[] = {
      fields(false, false, 0, L""),
      fields(false, true, 0, L"PlxDialog"),
      fields(true, false, 7, L""),
      fields(true, true, 0, L"PlxDialog"),
  };
  for (const template_fields& f : cases) {
    SCOPED_TRACE(std::string(f.extended ? "extended" : "plain") + (f.font ? ", font" : "") + (f.menu ? ", menu" : ""));
    const template_bytes t(f);
    const std::vector<std::uint8_t>& b = t.bytes();
    const auto read = read_dialog_template(b.data(), b.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->extended, f.extended);
    // The plain form has no field for a help id, so the 0x1234 set in every case must read as 0
    // there.
    EXPECT_EQ(read->help_id, f.extended ? f.help_id : 0u);
    // The builder adds DS_SETFONT itself when a font is asked for; the fields' own style lacks it.
    EXPECT_EQ(read->style, f.font ? f.style | DS_SETFONT : f.style);
    EXPECT_EQ(read->ex_style, f.ex_style);
    EXPECT_EQ(read->items, f.items);
    EXPECT_EQ(read->x, f.x);
    EXPECT_EQ(read->y, f.y);
    EXPECT_EQ(read->cx, f.cx);
    EXPECT_EQ(read->cy, f.cy);
    EXPECT_EQ(read->menu.present, f.menu != 0);
    EXPECT_EQ(read->menu.ordinal, f.menu);
    EXPECT_EQ(read->window_class.present, !f.window_class.empty());
    EXPECT_EQ(read->window_class.text, f.window_class);
    EXPECT_EQ(read->title, f.title);
    EXPECT_EQ(read->has_font, f.font);
    EXPECT_EQ(read->typeface, f.font ? f.typeface : L"");
    EXPECT_EQ(read->point_size, f.font ? 8 : 0);
    // Weight and charset are stored in the extended form alone; the plain form stores just the
    // size and the typeface.
    EXPECT_EQ(read->weight, f.font && f.extended ? 400 : 0);
    EXPECT_EQ(read->charset, f.font && f.extended ? 1 : 0);
    // The item count says 3 but no item follows, so the header must end exactly at the last byte.
    EXPECT_EQ(read->header_bytes, b.size());
    // The reader stops where the bytes do: no shorter image reads.
    for (std::size_t size = 0; size < b.size(); ++size) {
      // A copy of exactly this length, so that the bytes after the cut are really absent and not
      // merely outside the stated size.
      const std::vector<std::uint8_t> cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(read_dialog_template(cut.data(), cut.size())) << size << " of " << b.size() << " bytes";
    }
  }
  // An extended template of a version other than 1 is none.
  std::vector<std::uint8_t> other = template_bytes(fields(true, true, 0, L"")).bytes();
  // The low byte of the leading version word, which turns version 1 into 2 and leaves the 0xFFFF
  // signature intact.
  other[0] = 2;
  EXPECT_FALSE(read_dialog_template(other.data(), other.size()));
}

}  // namespace
