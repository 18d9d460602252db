// Fuzz target: page bytes to the styled tree: the tokenizer and tree, every include and linked sheet answered
// with the same bytes, the cascade over the document, visibility, behaviour names and the elements' scripts
// parsed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/wide.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/styles/behavior_binding.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/styles/css_script.h"
#include "platform/htmlayout/styles/element_style.h"
#include "platform/htmlayout/tree/view.h"

using namespace plx::htmlayout;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  element* root = parse_document(bytes);
  const auto sheet = std::make_shared<const style_sheet>(parse_style_sheet(plx::platform::from_utf8(page_text(bytes))));
  std::vector<element*> stack{root};
  int includes = 0;
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (at->tag_is("link")) style_of(*at).sheet = sheet;
    if (at->tag_is("include") && includes < 8) {
      ++includes;
      at->clear_content();
      parse_fragment(bytes, at, depth_of(at));
      continue;  // one level of includes: the fragment's own includes stay as written
    }
    for (element* kid : at->children()) stack.push_back(kid);
  }
  view v(nullptr, 0);
  v.set_document(root, L"");
  refresh_styles(v);
  for (element* at : held_in_document_order(*root)) {
    (void)styled_visible(*at);
    if (const std::wstring* b = computed_property(*at, "behavior")) (void)behavior_names(*b);
    if (const std::wstring* s = computed_property(*at, "assigned!")) (void)parse_css_script(*s);
    if (const std::wstring* s = computed_property(*at, "click!")) (void)parse_css_script(*s);
    at->release();
  }
  return 0;
}
