#include "ui/window/attributes/element_queries.h"

#include <cwchar>

#include "ui/window/element_lookup.h"

namespace plx::ui::attributes {

namespace {

using htmlayout::dom_element;

// Frame documents searched at most; the engine nests frames far less deep, and a page must not make the
// search walk without end.
constexpr std::size_t kMaxFrameDocuments = 256;

BOOL CALLBACK KeepAll(HELEMENT element, LPVOID param) {
  static_cast<std::vector<dom_element>*>(param)->emplace_back(element);
  return FALSE;
}

BOOL CALLBACK KeepFirst(HELEMENT element, LPVOID param) {
  *static_cast<dom_element*>(param) = dom_element(element);
  return TRUE;
}

bool MatchesItself(HELEMENT element, const wchar_t* selector) { return plx::ui::window::Matches(element, selector); }

std::vector<dom_element> Children(HELEMENT element) {
  UINT count = 0;
  std::vector<dom_element> out;
  if (HTMLayoutGetChildrenCount(element, &count) != HL_OK) return out;
  out.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    HELEMENT child = nullptr;
    if (HTMLayoutGetNthChild(element, i, &child) == HL_OK && child) out.emplace_back(child);
  }
  return out;
}

// The roots of the documents that the frames under `root` (in its document) show, in document order. A
// frame's document root is a child that no ancestor frame contains: its own document ends at it.
std::vector<dom_element> FrameDocuments(HELEMENT root) {
  std::vector<dom_element> frames, out;
  HTMLayoutSelectElementsW(root, L"frame", &KeepAll, &frames);
  for (const dom_element& frame : frames)
    for (const dom_element& child : Children(frame.get())) {
      HELEMENT enclosing = nullptr;
      if (HTMLayoutSelectParentW(child.get(), L"frame", 2, &enclosing) == HL_OK && !enclosing)
        out.push_back(child);
    }
  return out;
}

}  // namespace

std::optional<std::wstring> Attribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (HTMLayoutGetAttributeByName(element, name, &value) != HL_OK || !value) return std::nullopt;
  return std::wstring(value);
}

bool HasAttribute(HELEMENT element, const char* name) { return Attribute(element, name).has_value(); }

std::wstring ValueText(const HL_VALUE& value) {
  switch (value.type) {
    case HL_T_STRING: return value.string_value ? value.string_value : L"";
    case HL_T_BOOL: return value.int_value ? L"true" : L"false";
    case HL_T_INT: return std::to_wstring(value.int_value);
    case HL_T_FLOAT: {
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"%g", value.float_value);
      return buffer;
    }
    default: return {};
  }
}

std::vector<dom_element> CollectMatching(HELEMENT root, const wchar_t* selector, bool deep) {
  std::vector<dom_element> out;
  if (!root) return out;
  if (!deep) {
    HTMLayoutSelectElementsW(root, selector, &KeepAll, &out);
    return out;
  }
  // Document order without recursion: a page sets the depth of its tree.
  std::vector<dom_element> stack{dom_element(root)};
  while (!stack.empty()) {
    dom_element at = std::move(stack.back());
    stack.pop_back();
    if (MatchesItself(at.get(), selector)) out.push_back(at);
    std::vector<dom_element> kids = Children(at.get());
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
  }
  return out;
}

dom_element FindInDocumentOrFrames(HELEMENT root, const std::wstring& selector) {
  dom_element found;
  if (!root) return found;
  // Depth first without recursion: a document's frames are searched before its later siblings' documents.
  std::vector<dom_element> pending{dom_element(root)};
  std::size_t searched = 0;
  while (!pending.empty() && searched++ <= kMaxFrameDocuments) {
    dom_element document = std::move(pending.back());
    pending.pop_back();
    if (HTMLayoutSelectElementsW(document.get(), selector.c_str(), &KeepFirst, &found) != HL_OK) return {};
    if (found) return found;
    std::vector<dom_element> frames = FrameDocuments(document.get());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) pending.push_back(std::move(*it));
  }
  return found;
}

}  // namespace plx::ui::attributes
