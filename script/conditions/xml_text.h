// The boundary between the scripts' XML (pugixml's UTF-8 build) and the wide text of the model: element
// names and attribute values are converted here and nowhere else.
//
// Threading: stateless; the nodes follow pugixml's rules (one thread per document).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace plx::repository::xml {

std::wstring Name(const pugi::xml_node& node);
void SetName(pugi::xml_node& node, const wchar_t* name);
// The attribute's value; nothing when the element has no such attribute (an empty value is present).
std::optional<std::wstring> Attribute(const pugi::xml_node& node, const wchar_t* name);
// The attribute's value; raises plx::exceptions::error (-1) "'{kind}' element does not include valid '{name}'
// attribute!" when it is absent.
std::wstring Required(const pugi::xml_node& node, const wchar_t* kind, const wchar_t* name);
// The attribute or child text read as an unsigned 32-bit number: decimal, or hexadecimal after "0x"; text
// that is no number reads as 0.
std::uint32_t ReadNumber(const std::wstring& text);
void AppendAttribute(pugi::xml_node& node, const wchar_t* name, const std::wstring& value);
// The number of element children.
std::size_t CountElements(const pugi::xml_node& node);

}  // namespace plx::repository::xml
