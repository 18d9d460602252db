// Writing the mirror: one walk in document order with an explicit stack.
#include "platform/htmlayout/render/page_mirror.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string_view>

#include "platform/htmlayout/controls/controls.h"
#include "platform/htmlayout/controls/select_controls.h"
#include "platform/htmlayout/loading/document_loader.h"
#include "platform/htmlayout/parser/serializer.h"
#include "platform/htmlayout/styles/element_style.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout::render {

namespace {

constexpr long k_max_span = 256;

bool takes_no_box(const element& e) {
  const std::wstring* display = computed_property(e, "display");
  if (display && *display == L"none") return true;
  const std::wstring* visibility = computed_property(e, "visibility");
  return visibility && *visibility == L"collapse";
}

// Properties that are ours alone, or values the engine would read as a length of 0.
bool written(std::string_view name, const std::wstring& value) {
  if (name == "behavior" || is_script_property(name)) return false;
  return value.find(L"max-content") == std::wstring::npos && value.find(L"min-content") == std::wstring::npos &&
         value.find(L"fit-content") == std::wstring::npos;
}

std::wstring style_text(const element& e, unsigned dpi, bool flattened) {
  std::wstring out;
  if (!e.style) return out;
  for (const auto& [name, value] : e.style->computed) {
    if (!written(name, value)) continue;
    if (name == "display" && e.tag_is("br")) continue;  // the engine breaks the line with a block of its own
    out.append(name.begin(), name.end());
    out += L':';
    out += dips_to_pixels(value, dpi);
    out += L';';
  }
  // A document's root is sized by its content and keeps its children's margins inside (an inline block does
  // both), and takes at least the width it is laid out in (the view's client or the frame's box), so that its
  // blocks fill that width as blocks do; a frame clips its document to the frame's box.
  if (e.document_root) out += L"display:inline-block;vertical-align:top;min-width:100%;";
  if (e.tag_is("frame")) out += L"overflow:hidden;";
  // The engine sizes an image only as an inline block.
  if (e.tag_is("img") && computed_property(e, "display") && *computed_property(e, "display") == L"inline")
    out += L"display:inline-block;";
  if (flattened) out += L"display:block;";
  return out;
}

std::string tag_of(const element& e) {
  std::string tag;
  for (char c : e.tag()) tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tag == "img" || tag == "br") return tag;
  std::string safe = "x-";
  for (char c : tag) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return safe;
}

void open_element(page_mirror& m, const element& e, const std::string& tag, unsigned dpi, bool flattened) {
  m.html += '<';
  m.html += tag;
  m.html += ' ';
  m.html += k_mirror_attribute;
  m.html += "=\"" + std::to_string(m.elements.size()) + "\" style=\"";
  append_escaped(m.html, style_text(e, dpi, flattened), true);
  m.html += '"';
  // The spans a table's grid reads, bounded: the grid holds a cell for every row and column they reach.
  for (const char* span : {"colspan", "rowspan"}) {
    if (const std::wstring* value = e.find_attribute(span)) {
      const long n = std::clamp<long>(std::wcstol(value->c_str(), nullptr, 10), 1, k_max_span);
      m.html += std::string(" ") + span + "=\"" + std::to_string(n) + '"';
    }
  }
  if (tag == "img") {
    if (const std::wstring* src = e.find_attribute("src")) {
      m.html += " src=\"";
      append_escaped(m.html, trimmed_url(*src), true);
      m.html += '"';
    }
  }
  m.html += '>';
}

// A drop-down that takes no typing shows its current option's text in its own box, as the control does;
// its popup, a child, comes after it when it is open.
void append_dropdown_caption(page_mirror& m, const element& e) {
  if (control_type(e) != CTL_DD_SELECT || is_editable_dropdown(e)) return;
  if (const element* option = current_option(e)) append_escaped(m.html, option->inner_text(), false);
}

// The top margin of `e` as resolved (its `margin-top`, else the first length of `margin`), 0 for none.
double top_margin(const element& e) {
  const std::wstring* value = computed_property(e, "margin-top");
  std::wstring first;
  if (!value) {
    value = computed_property(e, "margin");
    if (!value) return 0;
    first = value->substr(0, value->find(L' '));
    value = &first;
  }
  return std::wcstod(value->c_str(), nullptr);
}

bool block_level(const element& e) {
  const std::wstring* display = computed_property(e, "display");
  return display && (*display == L"block" || *display == L"list-item" || *display == L"table");
}

// Whether the content of `parent` opens with a block whose top margin is not 0. The engine collapses such a
// margin with its parent's wrongly (it is lost when the block has a top border or padding, counted twice
// through an inline block), so the mirror puts an empty block before it: the margin then stays inside the
// parent, and the block stands where CSS puts it.
bool opens_with_top_margin(const element& parent) {
  for (const content_node& n : parent.content()) {
    if (!n.child) {
      if (n.text.find_first_not_of(L" \t\r\n") != std::wstring::npos) return false;
      continue;
    }
    if (takes_no_box(*n.child)) continue;
    return block_level(*n.child) && top_margin(*n.child) != 0;
  }
  return false;
}

// The engine lays a table cell out several times to measure it, so that nested tables cost it a power of
// their depth: deeper cells and their tables are written as blocks, so that no page can make a layout last.
constexpr std::size_t k_max_nested_cells = 4;

bool table_part(const element& e) {
  const std::wstring* display = computed_property(e, "display");
  return display && (display->rfind(L"table", 0) == 0 || *display == L"inline-table");
}

bool is_cell(const element& e) {
  const std::wstring* display = computed_property(e, "display");
  return display && *display == L"table-cell";
}

constexpr const char* k_margin_keeper = "<x-plx-gap style=\"display:block;height:0;margin:0;padding:0;border:0\"></x-plx-gap>";

}  // namespace

std::wstring dips_to_pixels(std::wstring_view value, unsigned dpi) {
  std::wstring out;
  std::size_t i = 0;
  while (i < value.size()) {
    const std::size_t dip = value.find(L"dip", i);
    if (dip == std::wstring_view::npos) break;
    std::size_t start = dip;
    while (start > i && (std::iswdigit(value[start - 1]) || value[start - 1] == L'.')) --start;
    if (start > i && (value[start - 1] == L'-' || value[start - 1] == L'+')) --start;
    const bool number = start < dip && std::iswdigit(value[dip - 1]) &&
                        (start == 0 || !std::iswalnum(value[start - 1]));
    const bool ends = dip + 3 == value.size() || !std::iswalnum(value[dip + 3]);
    out.append(value.substr(i, start - i));
    if (number && ends) {
      const double px = std::wcstod(std::wstring(value.substr(start, dip - start)).c_str(), nullptr) * dpi / 96.0;
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"%gpx", std::round(px * 100) / 100);
      out += buffer;
    } else {
      out.append(value.substr(start, dip + 3 - start));
    }
    i = dip + 3;
  }
  out.append(value.substr(i));
  return out;
}

page_mirror mirror_of(element& root, unsigned dpi) {
  page_mirror m;
  m.html = "<html><body>";
  struct step {
    const element* e;
    std::size_t next;  // the content node to write next
    std::string tag;
    std::size_t cells;  // table cells around the element's content, itself included
  };
  std::vector<step> stack;
  if (takes_no_box(root)) return m;
  stack.push_back({&root, 0, tag_of(root), is_cell(root) ? 1u : 0u});
  open_element(m, root, stack.back().tag, dpi, false);
  m.elements.push_back(&root);
  append_dropdown_caption(m, root);
  if (opens_with_top_margin(root)) m.html += k_margin_keeper;
  while (!stack.empty()) {
    step& s = stack.back();
    const auto& content = s.e->content();
    if (s.next == content.size()) {
      m.html += "</" + s.tag + ">";
      stack.pop_back();
      continue;
    }
    const content_node& n = content[s.next++];
    if (!n.child) {
      append_escaped(m.html, n.text, false);
      continue;
    }
    const element& child = *n.child;
    if (takes_no_box(child)) continue;
    std::string tag = tag_of(child);
    const std::size_t cells = s.cells + (is_cell(child) ? 1 : 0);
    open_element(m, child, tag, dpi, cells > k_max_nested_cells && table_part(child));
    m.elements.push_back(n.child);
    if (tag == "img" || tag == "br") continue;  // void: the engine draws them, their content is not shown
    if (opens_with_top_margin(child)) m.html += k_margin_keeper;
    append_dropdown_caption(m, child);
    stack.push_back({&child, 0, std::move(tag), cells});
  }
  m.html += "</body></html>";
  return m;
}

}  // namespace plx::htmlayout::render
