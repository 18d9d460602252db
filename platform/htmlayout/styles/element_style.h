// The style an element carries: its computed properties (the cascade's winners, lengths in pixels), the
// run-time properties code set on it (above its style attribute), the sheet a `style` or `link` element
// holds for its document, and the behaviours its `behavior` property attached.
//
// Threading: the thread of the element's window, like the element.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/htmlayout/styles/style_sheet.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

struct element_style {
  std::map<std::string, std::wstring, std::less<>> computed;
  std::vector<declaration> runtime;             // in the order first set
  std::shared_ptr<const style_sheet> sheet;     // of a `style` element (read from sheet_source) or a `link`
  std::wstring sheet_source;
  std::vector<std::pair<std::string, handler_entry>> behaviors;  // by name, in attach order
  bool computed_ready = false;                  // the cascade has resolved it at least once
  bool resolved = false;                        // its behaviours were bound once (the `assigned!` script ran)
  UINT resolved_state = 0;                      // the state bits the computed style saw
};

// The element's style record, made on first use.
inline element_style& style_of(element& e) {
  if (!e.style) e.style = std::make_unique<element_style>();
  return *e.style;
}

// A computed property of `e`, or null (not resolved, or not set by any sheet).
inline const std::wstring* computed_property(const element& e, std::string_view name) {
  if (!e.style) return nullptr;
  auto it = e.style->computed.find(name);
  return it == e.style->computed.end() ? nullptr : &it->second;
}

}  // namespace plx::htmlayout
