// Exported functions: selecting elements by CSS selectors within an element's document (a frame's
// document is a document of its own: selection neither enters nor leaves it).
#include <vector>

#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/selectors/selector.h"

using namespace plx::htmlayout;

extern "C" {

HLRESULT WINAPI HTMLayoutSelectElementsW(HELEMENT handle, LPCWSTR selector, HL_ELEMENT_CALLBACK callback,
                                         LPVOID param) {
  element* e = nullptr;
  if (!selector || !callback) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  const std::optional<selector_list> list = parse_selector(selector);
  if (!list) return HL_BAD_PARAMETER;
  const element* root = document_of(e);
  // Descendants of `e` in document order, taken and held first so that callbacks may change the tree.
  std::vector<element*> found;
  std::vector<element*> stack;
  const std::vector<element*> top = e->children();
  stack.assign(top.rbegin(), top.rend());
  while (!stack.empty()) {
    element* at = stack.back();
    stack.pop_back();
    if (matches(*at, *list, root)) {
      at->add_ref();
      found.push_back(at);
    }
    if (at->document_root) continue;  // a frame's document
    const std::vector<element*> kids = at->children();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  bool stopped = false;
  for (element* at : found) {
    if (!stopped && !at->deleted) stopped = callback(to_handle(at), param) != FALSE;
    at->release();
  }
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutSelectParentW(HELEMENT handle, LPCWSTR selector, UINT depth, HELEMENT* found) {
  element* e = nullptr;
  if (!selector || !found) return HL_BAD_PARAMETER;
  *found = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  const std::optional<selector_list> list = parse_selector(selector);
  if (!list) return HL_BAD_PARAMETER;
  const element* root = document_of(e);
  UINT level = 0;
  for (element* at = e; at && (depth == 0 || level < depth); at = at->parent(), ++level) {
    if (matches(*at, *list, root)) {
      *found = to_handle(at);
      break;
    }
    if (at == root) break;
  }
  return HL_OK;
}

}  // extern "C"
