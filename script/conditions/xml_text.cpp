#include "script/conditions/xml_text.h"

#include "framework/strings/conversions.h"

namespace plx::repository::xml {

std::wstring Name(const pugi::xml_node& node) { return strings::to_wide_utf8(node.name()); }

void SetName(pugi::xml_node& node, const wchar_t* name) { node.set_name(strings::to_narrow_utf8(name).c_str()); }

std::optional<std::wstring> Attribute(const pugi::xml_node& node, const wchar_t* name) {
  const pugi::xml_attribute attribute = node.attribute(strings::to_narrow_utf8(name).c_str());
  if (!attribute) return std::nullopt;
  return strings::to_wide_utf8(attribute.value());
}

void AppendAttribute(pugi::xml_node& node, const wchar_t* name, const std::wstring& value) {
  node.append_attribute(strings::to_narrow_utf8(name).c_str()).set_value(strings::to_narrow_utf8(value).c_str());
}

std::size_t CountElements(const pugi::xml_node& node) {
  std::size_t count = 0;
  for (const pugi::xml_node& child : node.children()) count += child.type() == pugi::node_element;
  return count;
}

}  // namespace plx::repository::xml
