// Fuzz target: selector text (UTF-8) parsed and matched against every element of a fixed page.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/wide.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/selectors/selector.h"

using namespace plx::htmlayout;

// Parses the input as a selector list and, when that succeeds, runs matches on each element of one
// page. The page is built on the first call and kept for the process, so runs differ only in the
// selector text. The walk uses its own stack, so a deep tree costs no recursion.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static element* const page = parse_document(
      "<html><body #body .a><div .list><table><tr><th>x</th></tr></table></div><p lang=en-US>t</p>"
      "<widget type=checkbox checked></widget><frame src=res:x></body></html>");
  const std::wstring text = plx::platform::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<selector_list> list = parse_selector(text);
  if (!list) return 0;
  std::vector<element*> stack{page};
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    (void)matches(*at, *list, page);
    for (element* kid : at->children()) stack.push_back(kid);
  }
  return 0;
}
