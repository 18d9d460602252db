#include "script/conditions/version_range.h"

#include <string>

#include "framework/strings/conversions.h"
#include "script/conditions/xml_text.h"

namespace plx::repository::version {

std::int32_t ReadChild(const pugi::xml_node& element, const char* name) {
  const pugi::xml_node child = element.child(name);
  if (!child) return -1;
  return static_cast<std::int32_t>(xml::ReadNumber(strings::to_wide_utf8(child.text().get())));
}

void SaveChild(pugi::xml_node& element, const char* name, std::int32_t value) {
  if (value >= 0) element.append_child(name).text().set(std::to_string(value).c_str());
}

std::uint64_t Half(std::int32_t high, std::int32_t low, std::uint32_t missing) {
  const std::uint32_t h = high < 0 ? missing : static_cast<std::uint32_t>(high) & 0xFFFF;
  const std::uint32_t l = low < 0 ? missing : static_cast<std::uint32_t>(low) & 0xFFFF;
  return (std::uint64_t{h} << 16) | l;
}

}  // namespace plx::repository::version
