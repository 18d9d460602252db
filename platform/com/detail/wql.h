// The machine's WQL: "SELECT * FROM <class> [WHERE <condition>]", where a condition is comparisons with "="
// of a property or a quoted text against a property or a quoted text, joined by AND and OR (AND binds
// tighter). Keywords, class and property names and text comparisons ignore case, as WMI's do. Nothing else
// of WQL is understood.
//
// Thread safety: pure functions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plx::platform::detail {

struct wql_operand {
  bool is_property = false;
  std::wstring text;  // the property's name, or the quoted text without its quotes
};

struct wql_query {
  std::wstring class_name;
  // Alternatives (OR) of comparisons that must all hold (AND); empty when there is no WHERE.
  std::vector<std::vector<std::pair<wql_operand, wql_operand>>> where;
};

// Nothing when the text is not of the form above.
std::optional<wql_query> parse_wql(const std::wstring& text);

// Whether an object matches; `property` gives a property's value as text, nothing when the object has none
// (a comparison with a missing property is false).
bool wql_matches(const wql_query& query,
                 const std::function<std::optional<std::wstring>(const std::wstring&)>& property);

bool wql_same_text(const std::wstring& a, const std::wstring& b);

}  // namespace plx::platform::detail
