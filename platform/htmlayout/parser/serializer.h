// Writes elements back as page text (UTF-8): tags and attributes as written, the shorthand as `class` and
// `id`, text escaped, the raw text of `style` and `script` as it is. Pure; the caller's thread.
#pragma once

#include <string>

#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

std::string outer_html(const element& e);
std::string inner_html(const element& e);

}  // namespace plx::htmlayout
