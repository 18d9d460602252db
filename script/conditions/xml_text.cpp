#include "script/conditions/xml_text.h"

#include <cwchar>
#include <cwctype>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::repository::xml {

std::wstring Name(const pugi::xml_node& node) { return strings::to_wide_utf8(node.name()); }

void SetName(pugi::xml_node& node, const wchar_t* name) { node.set_name(strings::to_narrow_utf8(name).c_str()); }

std::optional<std::wstring> Attribute(const pugi::xml_node& node, const wchar_t* name) {
  const pugi::xml_attribute attribute = node.attribute(strings::to_narrow_utf8(name).c_str());
  if (!attribute) return std::nullopt;
  return strings::to_wide_utf8(attribute.value());
}

std::wstring Required(const pugi::xml_node& node, const wchar_t* kind, const wchar_t* name) {
  std::optional<std::wstring> value = Attribute(node, name);
  if (!value) {
    throw exceptions::error(exceptions::error_formatted, -1, L"'{}' element does not include valid '{}' attribute!",
                            std::wstring(kind), std::wstring(name));
  }
  return *value;
}

std::uint32_t ReadNumber(const std::wstring& text) {
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::wstring digits = hex ? text.substr(2) : text;
  if (digits.empty() || !(hex ? std::iswxdigit(digits[0]) : std::iswdigit(digits[0]))) return 0;
  return static_cast<std::uint32_t>(std::wcstoul(digits.c_str(), nullptr, hex ? 16 : 10));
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
