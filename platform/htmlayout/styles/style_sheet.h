// Style sheets of the page dialect: rules (a selector list and its declarations) read from CSS text, and
// the declarations of a `style` attribute. Selectors go through the engine's own selector parser; a rule
// whose selector is malformed is dropped, as CSS drops it. Comments, strings, `!important` and at-rules
// (skipped with their blocks) are understood; properties ending in "!" (the CSS-script subset) keep their
// whole statement list as their value.
//
// Bounds (sheets may come from remote pages): the text read, the rules of a sheet, the declarations of a
// rule and the length of a value are limited; the reader is one loop over the text, never recursive, and
// nested blocks are skipped with a counter.
//
// Threading: reading is pure; a sheet is immutable once read and may be shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/selectors/selector.h"

namespace plx::htmlayout {

constexpr std::size_t k_max_sheet_text = 1024 * 1024;  // characters; the rest of a longer sheet is ignored
constexpr std::size_t k_max_rules = 4096;
constexpr std::size_t k_max_declarations = 256;  // of one rule or one style attribute
constexpr std::size_t k_max_value_text = 16 * 1024;

struct declaration {
  std::string name;  // lower case
  std::wstring value;
  bool important = false;
};

struct style_rule {
  // Each item of the rule's selector list on its own, with its specificity (ids, classes, types by byte).
  struct item {
    selector_list selector;
    unsigned specificity = 0;
  };
  std::vector<item> items;
  std::vector<declaration> declarations;
};

struct style_sheet {
  std::vector<style_rule> rules;
};

style_sheet parse_style_sheet(std::wstring_view text);
std::vector<declaration> parse_declarations(std::wstring_view text);

// The specificity of one complex selector: ids, then classes, attributes and pseudo-classes, then types,
// each counted up to 255 (`:not` counts its compound).
unsigned specificity_of(const complex_selector& s);

// Whether `name` is one of the CSS-script properties (a name ending in "!").
inline bool is_script_property(std::string_view name) { return !name.empty() && name.back() == '!'; }

}  // namespace plx::htmlayout
