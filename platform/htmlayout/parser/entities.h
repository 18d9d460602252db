// Character references of the page dialect: numeric ones (decimal and hexadecimal) and a named set, with or
// without the closing ";". Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace plx::htmlayout {

// Decodes the references in UTF-8 text; anything that is not a known reference stays as written.
std::string decode_entities(std::string_view text);

}  // namespace plx::htmlayout
