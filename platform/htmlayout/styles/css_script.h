// The CSS-script subset of the page dialect, the values of the properties `assigned!` (run once when the
// element first gets its style) and `click!` (run on a click of the element): statements separated by ";"
// or ",", each `self.NAME = EXPR` (sets the attribute NAME) or a call. EXPR is a string or number literal,
// `self.NAME` (the attribute, undefined when absent) or a call `Name(args)`, which goes as a script call
// (method SCRIPT_CALL, typed arguments, a return slot) to the element's behaviours and then the window's
// handler; a call nobody handles gives undefined and one line of debug output. Setting an attribute to
// undefined or null removes it.
//
// Bounds (scripts may come from remote pages): the text, the statements, the operations, the arguments of a
// call and the nesting of calls are limited; the parser keeps pending calls on an explicit stack.
//
// Threading: parsing is pure; running is on the element's window's thread (handlers may change the tree).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

constexpr std::size_t k_max_script_text = 4096;
constexpr std::size_t k_max_script_ops = 256;
constexpr std::size_t k_max_call_args = 16;
constexpr std::size_t k_max_call_nesting = 8;

struct script_op {
  enum kind_t { push_string, push_number, push_attribute, call, set_attribute, discard } kind = push_string;
  std::wstring text = {};  // the literal string
  std::string name = {};   // the attribute or the called name
  double number = 0;
  std::size_t argc = 0;
};

// A parsed script: operations on a value stack, in order.
struct css_script {
  std::vector<script_op> ops;
};

// Nothing for a text that is not in the subset.
std::optional<css_script> parse_css_script(std::wstring_view text);

// Parses and runs `text` on `e`; a text outside the subset does nothing but one line of debug output.
void run_css_script(element& e, std::wstring_view text);

// Runs the element's `click!` script, if it has one.
void run_click_script(element& e);

}  // namespace plx::htmlayout
