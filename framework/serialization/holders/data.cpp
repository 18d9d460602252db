/*
 * Defines the byte that empty forms point to and wraps type names for error texts, vector<int>
 * becoming <vector<int> >.
 */
#include "framework/serialization/holders/data.h"

#include <string_view>

namespace plx::serialization::detail {

const std::uint8_t empty_form = 0;

std::string template_arguments(const char* name) {
  const std::string_view text(name);
  std::string result = "<";
  result += text;
  result += text.ends_with('>') ? " >" : ">";
  return result;
}

}  // namespace plx::serialization::detail
