// The version bounds of the version-family conditions: numbers read from and saved to child elements (-1
// when absent), and the 32-bit halves of a 64-bit version made of two 16-bit parts.
//
// Threading: stateless.
#pragma once

#include <cstdint>

#include <pugixml.hpp>

namespace plx::repository::version {

// The child's text as a number (see xml::ReadNumber); -1 without the child.
std::int32_t ReadChild(const pugi::xml_node& element, const char* name);
// A child with the decimal number, only when it is not negative.
void SaveChild(pugi::xml_node& element, const char* name, std::int32_t value);
// high in bits 16 to 31, low in bits 0 to 15; a negative part is `missing` (0 or 0xFFFF).
std::uint64_t Half(std::int32_t high, std::int32_t low, std::uint32_t missing);

}  // namespace plx::repository::version
