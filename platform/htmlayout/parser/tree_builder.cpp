// The tree builder of the page dialect.
#include "platform/htmlayout/parser/tree_builder.h"

#include <vector>

#include "platform/base/wide.h"
#include "platform/htmlayout/parser/tokenizer.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

namespace {

bool is_blank(std::wstring_view text) { return text.find_first_not_of(L" \t\r\n\f") == std::wstring_view::npos; }

// Builds into `top`; its children stand at depth `base_depth` of the final tree.
void build(std::string_view text, element* top, std::size_t base_depth, bool fragment) {
  tokenizer in(text);
  std::vector<element*> open{top};
  for (token t = in.next(); t.kind != token::end_of_input; t = in.next()) {
    element* at = open.back();
    if (t.kind == token::text) {
      at->append_text(plx::platform::from_utf8(t.data));
    } else if (t.kind == token::start_tag) {
      if (fragment && (same_name(t.name, "html") || same_name(t.name, "head") || same_name(t.name, "body")))
        continue;
      element* e = element::create(t.name);
      for (auto& [name, value] : t.attributes) e->set_attribute(name, plx::platform::from_utf8(value));
      at->append_child(e);
      const bool opens = !t.self_closing && !is_void_tag(t.name);
      const std::size_t child_depth = base_depth + open.size() - 1;
      if (opens && child_depth + 1 < k_max_depth) open.push_back(e);
    } else if (t.kind == token::end_tag) {
      for (std::size_t i = open.size(); i-- > 1;)
        if (open[i]->tag_is(t.name)) {
          open.resize(i);
          break;
        }
    }
  }
}

}  // namespace

std::string page_text(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
    return plx::platform::to_utf8(
        plx::platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2));
  return std::string(bytes);
}

element* parse_document(std::string_view bytes, std::size_t depth) {
  const std::string text = page_text(bytes);
  element* holder = element::create("#document");
  build(text, holder, depth + 1, false);  // the holder stands where an implied root may come
  // The root: the first top-level `html`, taking every other top-level node (blank text dropped) in order.
  element* root = nullptr;
  for (element* kid : holder->children())
    if (kid->tag_is("html")) {
      root = holder->take_child(kid);
      break;
    }
  std::vector<content_node> rest;
  if (!root) root = element::create("html");
  for (const content_node& n : holder->content()) {
    if (n.child) {
      n.child->add_ref();
      rest.push_back({{}, n.child});
    } else if (!is_blank(n.text)) {
      rest.push_back({n.text, nullptr});
    }
  }
  holder->release();
  // Without a written root everything becomes its content; with one, what stood around it is appended.
  for (content_node& n : rest) {
    if (n.child) {
      root->append_child(n.child);  // the reference taken above moves to the root
    } else {
      root->append_text(std::move(n.text));
    }
  }
  return root;
}

void parse_fragment(std::string_view bytes, element* parent, std::size_t depth) {
  build(page_text(bytes), parent, depth + 1, true);
}

}  // namespace plx::htmlayout
