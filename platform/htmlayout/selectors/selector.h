// CSS selectors over the engine's tree: a parsed selector list and its matcher. Types, `*`, `#id`, `.class`,
// attribute tests (`[a]`, `=`, `^=`, `$=`, `*=`, `~=`, `|=`, quoted or bare values), the state
// pseudo-classes, `:first-child`, `:last-child`, `:empty`, `:root`, `:not(compound)`, the combinators " ",
// ">", "+" and "~", and lists with ",". Tag and attribute names compare without case, values, ids and
// classes with their case. A malformed selector parses to nothing.
//
// Bounds (selectors may come from remote pages): the text, the compounds of one selector and the items of a
// list are limited, `:not` takes one compound without another `:not`, and matching remembers failures so
// that no selector costs more than its compounds times the elements.
//
// Threading: a parsed selector is immutable and may be shared; matching reads the tree on its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

constexpr std::size_t k_max_selector_text = 16 * 1024;
constexpr std::size_t k_max_compounds = 64;
constexpr std::size_t k_max_list_items = 256;

struct simple_selector {
  enum kind_t { type, id, class_name, attribute, state, first_child, last_child, empty, root, enabled } kind = type;
  std::string name;      // type or attribute name
  std::wstring value;    // id, class or attribute value
  wchar_t op = 0;        // attribute test: 0 presence, '=', '^', '$', '*', '~', '|'
  UINT state_bit = 0;    // state
};

struct compound_selector {
  std::vector<simple_selector> parts;         // all must hold; empty for "*"
  std::vector<compound_selector> negations;   // :not(...): none may hold (each without negations of its own)
  wchar_t combinator = 0;                     // to the compound before: ' ', '>', '+', '~' (0 for the first)
};

struct complex_selector {
  std::vector<compound_selector> compounds;
};

struct selector_list {
  std::vector<complex_selector> items;
};

std::optional<selector_list> parse_selector(std::wstring_view text);

// Whether `e` matches any item; `scope_root` is the root of e's document (":root", and no combinator walks
// past it).
bool matches(const element& e, const selector_list& list, const element* scope_root);

}  // namespace plx::htmlayout
