// Describing a view's tree and locating a selector's first element, for people and tests.
#include "platform/htmlayout/render/view_inspector.h"

#include <utility>
#include <vector>

#include "platform/base/wide.h"
#include "platform/gui/inspection/window_inspectors.h"
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/selectors/selector.h"
#include "platform/htmlayout/styles/element_style.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout::render {

namespace {

constexpr std::pair<UINT, const wchar_t*> k_states[] = {
    {STATE_LINK, L"link"},           {STATE_HOVER, L"hover"},         {STATE_ACTIVE, L"active"},
    {STATE_FOCUS, L"focus"},         {STATE_VISITED, L"visited"},     {STATE_CURRENT, L"current"},
    {STATE_CHECKED, L"checked"},     {STATE_DISABLED, L"disabled"},   {STATE_READONLY, L"read-only"},
    {STATE_EXPANDED, L"expanded"},   {STATE_COLLAPSED, L"collapsed"}, {STATE_FOCUSABLE, L"focusable"},
    {STATE_TABFOCUS, L"tab-focus"},  {STATE_POPUP, L"popup"}};

// Every element of the view's tree (frames' documents included) in document order, with its depth.
std::vector<std::pair<element*, std::size_t>> all_elements(view& v) {
  std::vector<std::pair<element*, std::size_t>> out;
  if (!v.root()) return out;
  std::vector<std::pair<element*, std::size_t>> stack{{v.root(), 0}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    out.emplace_back(e, depth);
    const std::vector<element*> kids = e->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }
  return out;
}

// The element's own text runs (not its children's), white space collapsed: what a person reads there.
std::wstring own_text(const element& e) {
  std::wstring out;
  bool space = false;
  for (const content_node& node : e.content()) {
    if (node.child) {
      space = true;
      continue;
    }
    for (const wchar_t c : node.text) {
      if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0) {
        space = true;
        continue;
      }
      if (space && !out.empty()) out += L' ';
      space = false;
      out += c;
    }
  }
  return out;
}

std::wstring line_of(view& v, element& e, std::size_t depth) {
  std::wstring line(depth * 2, L' ');
  line += platform::from_utf8(e.tag());
  if (const std::wstring* id = e.find_attribute("id"); id && !id->empty()) line += L"#" + *id;
  if (const std::wstring* cls = e.find_attribute("class")) {
    std::size_t at = 0;
    while (at < cls->size()) {
      const std::size_t start = cls->find_first_not_of(L" \t", at);
      if (start == std::wstring::npos) break;
      const std::size_t end = std::min(cls->find_first_of(L" \t", start), cls->size());
      line += L"." + cls->substr(start, end - start);
      at = end;
    }
  }
  const UINT state = element_state(e);
  for (const auto& [bit, name] : k_states)
    if (state & bit) line += std::wstring(L" :") + name;
  if (e.style)
    for (const auto& [name, handler] : e.style->behaviors) line += L" [" + platform::from_utf8(name) + L"]";
  // The access key a person types for the element (the caps the page draws are pictures alone).
  if (const std::wstring* key = e.find_attribute("accesskey")) line += L" accesskey=" + *key;
  if (const std::wstring text = own_text(e); !text.empty()) line += L" \"" + text + L"\"";
  if (const auto box = element_box(v, e, HL_BORDER_BOX)) {
    line += L" (" + std::to_wstring(box->left) + L"," + std::to_wstring(box->top) + L"," +
            std::to_wstring(box->right) + L"," + std::to_wstring(box->bottom) + L")";
  } else {
    line += L" (no box)";
  }
  return line;
}

}  // namespace

std::wstring describe_view(view& v) {
  ensure_layout(v);
  std::wstring out;
  for (const auto& [e, depth] : all_elements(v)) out += line_of(v, *e, depth) + L"\n";
  return out;
}

std::optional<RECT> locate_in_view(view& v, const std::wstring& selector) {
  const std::optional<selector_list> list = parse_selector(selector);
  if (!list) return std::nullopt;
  ensure_layout(v);
  for (const auto& [e, depth] : all_elements(v))
    if (matches(*e, *list, document_of(e))) return element_box(v, *e, HL_BORDER_BOX);
  return std::nullopt;
}

void register_view_inspector(view& v) {
  const HWND window = v.window();
  platform::window_inspector inspector;
  // The view may go before the window: each call finds it again.
  inspector.describe = [window]() -> std::wstring {
    view* at = view::find(window);
    return at ? describe_view(*at) : std::wstring();
  };
  inspector.locate = [window](const std::wstring& query) -> std::optional<RECT> {
    view* at = view::find(window);
    return at ? locate_in_view(*at, query) : std::nullopt;
  };
  platform::set_window_inspector(window, std::move(inspector));
}

}  // namespace plx::htmlayout::render
