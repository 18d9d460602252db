// Fuzz target: page bytes to the element tree (tokenizer and tree builder), every include answered with the
// same bytes as its content, and the tree written back.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/htmlayout/parser/serializer.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/tree/view.h"

using namespace plx::htmlayout;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  element* root = parse_document(bytes);
  std::vector<element*> stack{root};
  int includes = 0;
  while (!stack.empty() && includes < 8) {
    element* at = stack.back();
    stack.pop_back();
    if (at->tag_is("include")) {
      ++includes;
      at->clear_content();
      parse_fragment(bytes, at, depth_of(at));
      continue;  // one level of includes: the fragment's own includes stay as written
    }
    for (element* kid : at->children()) stack.push_back(kid);
  }
  if (height_of(root) > k_max_depth) __builtin_trap();
  (void)outer_html(*root);
  (void)root->inner_text();
  root->release();
  return 0;
}
