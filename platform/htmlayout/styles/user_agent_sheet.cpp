// The user-agent sheet's text.
#include "platform/htmlayout/styles/user_agent_sheet.h"

namespace plx::htmlayout {

namespace {

// Keeps the default styles as CSS text and hands them out as one sheet, read by the same parser as
// other sheets. Order counts: `popup` is first listed among the blocks, then hidden by a later
// rule of equal specificity, and `popup:popup` outranks both.
constexpr wchar_t k_text[] = LR"(
html { display: block; width: max-content; height: max-content; font-family: "DejaVu Sans"; font-size: 12px; }
head, style, script, link, meta, title, base { display: none; }
body, div, p, h1, h2, h3, h4, h5, h6, ul, ol, dl, dt, dd, form, fieldset, header, footer, section, article,
nav, aside, main, address, blockquote, pre, hr, center, menu, frame, frameset, include, popup, caption,
option, dialog { display: block; }
li { display: list-item; }
table { display: table; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
td, th { display: table-cell; }
col { display: table-column; }
colgroup { display: table-column-group; }
span, a, b, i, u, em, strong, small, big, label, code, sub, sup, font, img, br { display: inline; }
input, button, select, textarea, widget, progress { display: inline-block; }
b, strong, th { font-weight: bold; }
i, em { font-style: italic; }
popup { display: none; }
popup:popup { display: block; }
[hidden] { display: none; }
)";

}  // namespace

const style_sheet& user_agent_sheet() {
  // A function-local static is initialized once even when threads arrive together; callers share
  // this sheet by reference instead of parsing the text again.
  static const style_sheet sheet = parse_style_sheet(k_text);
  return sheet;
}

}  // namespace plx::htmlayout
