// Writes elements back as page text (UTF-8): tags and attributes as written, the shorthand as `class` and
// `id`, text escaped, the raw text of `style` and `script` as it is. Pure; the caller's thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

std::string outer_html(const element& e);
// `text` as UTF-8 with `&`, `<`, `>` (and `"` in an attribute value) escaped, appended to `out`.
void append_escaped(std::string& out, std::wstring_view text, bool attribute);
std::string inner_html(const element& e);

}  // namespace plx::htmlayout
